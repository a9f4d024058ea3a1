// One song's entry in the results: its state or result, its messages, the
// song's facts from the conversion, its download and the button that shows it.
import { text } from './i18n.js';
import { colourOf } from './piano-roll.js';
import { formatLength } from './song-result.js';

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'class') node.className = v;
    else if (k.startsWith('data-') || k.startsWith('aria-') || k === 'lang' || k === 'role') node.setAttribute(k, v);
    else node[k] = v;
  }
  node.append(...children.filter((c) => c !== null && c !== undefined));
  return node;
}

// The side files looked for, as --info lists them.
function sideFiles(lang, result) {
  if (result.sideFiles.length === 0) return null;
  const files = result.sideFiles.map((f) =>
    el('li', { 'data-found': String(f.found) }, text(lang, f.found ? 'fileUsed' : 'fileMissed', { kind: text(lang, f.mdd ? 'mddFile' : 'signatureFile'), name: f.name })));
  return el('dl', {}, el('div', {}, el('dt', {}, text(lang, 'sideFiles')), el('dd', { 'data-fact': 'side-files' }, el('ul', { class: 'side-files' }, ...files))));
}

// One row per ZMD track, as --info lists them; the swatch is the colour of
// the track's channel in the piano roll.
function trackTable(lang, tracks) {
  const head = el('tr', {}, ...['trackNumber', 'trackKind', 'channel', 'trackName', 'notes'].map((k) => el('th', { scope: 'col' }, text(lang, k))));
  const rows = tracks.map((t, k) =>
    el(
      'tr',
      { 'data-track': String(k + 1) },
      el('td', { class: 'number' }, String(k + 1)),
      el('td', {}, t.kind),
      el('td', { class: 'number' }, String(t.channel)),
      el('td', {}, t.converted && t.notes > 0 ? el('span', { class: 'swatch', 'aria-hidden': 'true', style: `background:${colourOf(t.channel - 1)}` }) : null, t.name || '\u2014'),
      el('td', { class: 'number' }, t.converted ? String(t.notes) : text(lang, 'skipped')),
    ),
  );
  return el('table', {}, el('caption', { class: 'visually-hidden' }, text(lang, 'tracks')), el('thead', {}, head), el('tbody', {}, ...rows));
}

// entry: { key (the song's path), name, folder, destination, state:
// 'waiting' | 'converting' | 'done', kind, result, viewable, facts, unread,
// fmSkipped, clashes }; links makes the download link; onShow shows it.
// A song is one row group of the songs' table: a light row (name, folder,
// result, title, length, download, WAV, details), and a second row with its
// details, built when they are first opened; `open` opens them at once.
// Longer songs are not rendered: the samples of twenty minutes take about
// 0.6 GB while they are made.
export const MAX_WAV_SECONDS = 20 * 60;

export const COLUMNS = ['songName', 'folder', 'result', 'songTitle', 'length', 'downloads', 'details'];

export function renderSongCard(lang, entry, links, onShow, { open = false, onWav = null } = {}) {
  const state = entry.state === 'done' ? entry.kind : entry.state;
  const group = el('tbody', { class: `song ${state}`, 'data-song': entry.key, 'data-result': state, 'aria-busy': String(entry.state !== 'done') });
  const cell = (props, ...children) => el('td', props, ...children);
  const row = el('tr', { class: 'head' },
    el('th', { scope: 'row', class: 'name' }, entry.name),
    cell({ class: 'folder' }, entry.folder),
    cell({ class: 'result' }, text(lang, state)));
  group.append(row);
  if (entry.state !== 'done') {
    row.append(cell({}), cell({}), cell({}), cell({}));
    return group;
  }

  const { result } = entry;
  const failed = entry.kind === 'failed';
  row.append(
    cell({ 'data-fact': 'title' }, failed ? '' : result.title || '\u2014'),
    cell({ 'data-fact': 'length', class: 'number' }, failed ? '' : formatLength(result.lengthSeconds)),
  );
  const get = cell({ class: 'get' });
  if (!failed) {
    const a = links.link(entry.destination, result.midi, 'audio/midi', `${text(lang, 'download')} ${entry.destination}`);
    a.classList.add('download');
    get.append(a);
    if (onWav && result.lengthSeconds <= MAX_WAV_SECONDS) get.append(' ', wavControl(lang, entry, links, onWav));
  }
  row.append(get);
  const more = el('button', { type: 'button', class: 'more', 'aria-expanded': 'false' }, text(lang, 'details'));
  row.append(cell({}, more));
  let details = null;
  const toggle = (show) => {
    if (show && !details) {
      details = el('tr', { class: 'details' }, el('td', { colSpan: COLUMNS.length }, songDetails(lang, entry, onShow)));
      group.append(details);
    }
    if (details) details.hidden = !show;
    more.setAttribute('aria-expanded', String(show));
  };
  more.addEventListener('click', () => toggle(more.getAttribute('aria-expanded') !== 'true'));
  if (open || entry.kind !== 'converted' || entry.clashes?.length) toggle(true);
  return group;
}

// The song as a WAV file: a button, the bar while it renders, then the link.
function wavControl(lang, entry, links, onWav) {
  const wav = entry.wav;
  const name = entry.destination.replace(/\.MID$/, '.wav');
  if (wav?.bytes) {
    const a = links.link(name, wav.bytes, 'audio/wav', `${text(lang, 'download')} ${name}`);
    a.classList.add('wav');
    return a;
  }
  if (wav?.rendering) {
    return el('span', { class: 'wav-rendering' }, text(lang, wav.fetching ? 'fetchingSoundFont' : 'renderingWav'), ' ',
      el('progress', { class: 'wav-progress', max: 1, value: wav.progress ?? 0, 'aria-label': text(lang, 'renderingWav') }));
  }
  const button = el('button', { type: 'button', class: 'wav', onclick: () => onWav(entry.key) }, text(lang, 'wav'));
  if (wav?.error) return el('span', {}, button, ' ', el('span', { class: 'error wav-error' }, wav.error));
  return button;
}

function songDetails(lang, entry, onShow) {
  const { result } = entry;
  const body = el('div', { class: 'body' });
  if (entry.kind !== 'failed') {
    body.append(...[sideFiles(lang, result), trackTable(lang, result.tracks)].filter(Boolean));
    if (entry.unread) body.append(el('p', { class: 'help unread' }, text(lang, 'unread', { why: entry.unread })));
    else if (!entry.viewable) body.append(el('p', { class: 'help' }, text(lang, 'tooLarge')));
  }
  if (entry.fmSkipped) body.append(el('p', { class: 'hint fm-skipped' }, text(lang, 'fmSkipped')));
  for (const name of entry.clashes ?? []) body.append(el('p', { class: 'hint clash', 'data-clash': name }, text(lang, 'clash', { name })));
  body.append(
    el('details', { open: entry.kind !== 'converted' }, el('summary', {}, text(lang, 'messages')),
      el('pre', { class: 'messages', lang }, result.text)),
  );
  if (entry.viewable && !entry.unread) {
    body.append(el('div', { class: 'actions' }, el('button', { type: 'button', class: 'show', onclick: () => onShow(entry.key) }, text(lang, 'show'))));
  }
  return body;
}
