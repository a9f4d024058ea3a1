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

// The song's facts as the conversion gives them (kelvo::Result): title,
// length up to the last event, the side files looked for.
function factsList(lang, result) {
  const row = (key, value, name) => el('div', {}, el('dt', {}, text(lang, key)), el('dd', { 'data-fact': name }, value));
  const files = result.sideFiles.map((f) =>
    el('li', { 'data-found': String(f.found) }, text(lang, f.found ? 'fileUsed' : 'fileMissed', { kind: text(lang, f.mdd ? 'mddFile' : 'signatureFile'), name: f.name })));
  return el(
    'dl',
    {},
    row('songTitle', result.title || '\u2014', 'title'),
    row('length', formatLength(result.lengthSeconds), 'length'),
    files.length ? row('sideFiles', el('ul', { class: 'side-files' }, ...files), 'side-files') : null,
  );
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

// entry: { key (the song's path), name, destination, state: 'waiting' |
// 'converting' | 'done', kind, result, facts, fmSkipped, clashes }; links makes the download link; onShow shows it.
export function renderSongCard(lang, entry, links, onShow) {
  const state = entry.state === 'done' ? entry.kind : entry.state;
  const card = el('li', { class: `song ${state}`, 'data-song': entry.key, 'data-result': state, 'aria-busy': String(entry.state !== 'done') });
  card.append(
    el('div', { class: 'head' }, el('h3', {}, entry.key), el('span', { class: 'result' }, text(lang, state))),
  );
  if (entry.state !== 'done') return card;

  if (entry.kind !== 'failed') {
    card.append(factsList(lang, entry.result), trackTable(lang, entry.result.tracks));
    if (!entry.facts) card.append(el('p', { class: 'help' }, text(lang, 'tooLarge')));
  }
  if (entry.fmSkipped) card.append(el('p', { class: 'hint fm-skipped' }, text(lang, 'fmSkipped')));
  for (const name of entry.clashes ?? []) card.append(el('p', { class: 'hint clash', 'data-clash': name }, text(lang, 'clash', { name })));
  card.append(
    el('details', { open: entry.kind !== 'converted' }, el('summary', {}, text(lang, 'messages')),
      el('pre', { class: 'messages', lang }, entry.result.text)),
  );
  if (entry.kind !== 'failed') {
    const actions = el('div', { class: 'actions' });
    const a = links.link(entry.destination, entry.result.midi, 'audio/midi', `${text(lang, 'download')} ${entry.destination}`);
    a.classList.add('download');
    actions.append(a);
    if (entry.facts) {
      actions.append(el('button', { type: 'button', class: 'show', onclick: () => onShow(entry.key) }, text(lang, 'show')));
    }
    card.append(actions);
  }
  return card;
}
