// The page: takes the dropped files, converts every song in the worker with
// the settings of the form, lists the results and shows one song in the
// piano roll and the player.
import { createConverterPool } from './converter.js';
import { makeLinks, ZIP_NAME } from './downloads.js';
import { createFactsReader, MAX_FACTS_BYTES } from './facts.js';
import { createSoundFonts, isSoundFontName } from './soundfont.js';
import { createWorkerClient } from './worker-client.js';
import { bytesOf, droppedFiles, pickedFiles } from './dropped-files.js';
import { clashesRead, destinationName, destinationPath, matchFiles, otherFiles } from './file-matching.js';
import { chooseLanguage, text } from './i18n.js';
import { clampView, drawRoll, timeAt } from './piano-roll.js';
import { createPlayer } from './player.js';
import { createSoundFontPlayer } from './soundfont-player.js';
import { buildPlan } from './schedule.js';
import { SETTINGS } from './settings.js';
import { bindSettingsForm } from './settings-form.js';
import { renderSongCard } from './song-card.js';
import { fmTracksSkipped, formatLength, resultKind } from './song-result.js';

const $ = (id) => document.getElementById(id);

const state = {
  lang: chooseLanguage(navigator.languages ?? [navigator.language]),
  files: [],
  entries: [],
  ignored: [],
  generation: 0,
  shown: null,
  view: { start: 0, secondsPerPixel: 0.05 },
};

// One converter a core, at most eight.
const POOL_SIZE = Math.max(1, Math.min(8, navigator.hardwareConcurrency || 1));
const converter = createConverterPool(POOL_SIZE, new URL('converter-worker.js', document.baseURI).href);
const factsReader = createFactsReader(new URL('facts-worker.js', document.baseURI).href);
const links = makeLinks();
const wavRenderer = createWorkerClient(new URL('wav-worker.js', document.baseURI).href, 'WAV renderer');
const zipWriter = createWorkerClient(new URL('zip-worker.js', document.baseURI).href, 'zip');
const soundFonts = createSoundFonts(document.baseURI);
// The song plays with the SoundFont where there is one, else with the
// page's own synthesiser.
const player = createSoundFontPlayer({
  fallback: createPlayer(() => updatePlayButton()),
  getSoundFont: () => soundFonts.bytes(showFontProgress),
  processorUrl: new URL('spessasynth_processor.min.js', document.baseURI).href,
  onEnd: () => updatePlayButton(),
  onReady: () => {
    $('font-progress').hidden = true;
    document.documentElement.dataset.synth = 'soundfont';
  },
});

function showFontProgress(fraction) {
  const bar = $('font-progress');
  bar.hidden = false;
  bar.value = fraction;
}
const settings = bindSettingsForm($('settings'), onSettings);

function applyTexts() {
  document.documentElement.lang = state.lang;
  for (const node of document.querySelectorAll('[data-text]')) node.textContent = text(state.lang, node.dataset.text);
  for (const node of document.querySelectorAll('[data-label]')) node.setAttribute('aria-label', text(state.lang, node.dataset.label));
  for (const node of document.querySelectorAll('[data-range]')) {
    const s = SETTINGS.find((setting) => setting.id === node.dataset.range);
    node.textContent = text(state.lang, 'range', { min: s.min, max: s.max });
  }
  document.title = text(state.lang, 'title');
  $('language').value = state.lang;
  showSoundFont();
  updatePlayButton();
}

// ---- files --------------------------------------------------------------

// given: [{ path, source }] (dropped-files.js), read when their songs convert.
async function addFiles(given) {
  // Busy from the first read, so that nobody takes the page for idle before
  // the round starts.
  document.documentElement.dataset.busy = 'true';
  // A SoundFont given is the one the WAV files are rendered with from now on.
  const fonts = given.filter((f) => isSoundFontName(f.path));
  if (fonts.length) {
    const font = fonts[fonts.length - 1];
    soundFonts.use({ name: font.path.slice(font.path.lastIndexOf('/') + 1), bytes: await bytesOf(font) });
    showSoundFont();
  }
  // Files of one path are told apart by their bytes: only those are read now.
  const songFiles = given.filter((f) => !isSoundFontName(f.path));
  const count = new Map();
  for (const f of [...state.files, ...songFiles]) count.set(f.path, (count.get(f.path) ?? 0) + 1);
  await Promise.all([...state.files, ...songFiles].filter((f) => count.get(f.path) > 1 && !f.bytes).map(async (f) => {
    f.bytes = await bytesOf(f);
  }));
  performance.mark('kelvo:added');
  state.files.push(...songFiles);
  convertAll();
}

async function showSoundFont() {
  const font = await soundFonts.describe();
  const line = $('soundfont');
  line.replaceChildren();
  if (!font) {
    line.textContent = text(state.lang, 'noSoundFont');
    return;
  }
  line.append(text(state.lang, font.own ? 'siteSoundFont' : 'givenSoundFont', { name: font.name }));
  if (font.licence) {
    line.append(' ', Object.assign(document.createElement('a'), { href: font.licence, textContent: text(state.lang, 'licence') }));
  }
}

// Renders the song as a WAV file with the SoundFont, the page usable the
// while; the bar in its row tells the fetch of the SoundFont, then the
// rendering.
async function renderWavOf(key) {
  const entry = state.entries.find((e) => e.key === key);
  if (!entry || entry.wav?.rendering) return;
  const bar = (progress) => {
    entry.wav.progress = progress;
    const p = entry.node?.querySelector('.wav-progress');
    if (p) p.value = progress;
  };
  entry.wav = { rendering: true, fetching: true, progress: 0 };
  renderEntry(entry);
  try {
    const font = await soundFonts.bytes(bar);
    entry.wav = { rendering: true, fetching: false, progress: 0 };
    renderEntry(entry);
    const bytes = await wavRenderer.call({ midi: entry.result.midi, soundFont: font }, [], bar);
    entry.wav = { bytes };
  } catch (err) {
    entry.wav = { error: String(err?.message ?? err) === 'no SoundFont' ? text(state.lang, 'noSoundFont') : String(err?.message ?? err) };
  }
  if (state.entries.includes(entry)) renderEntry(entry);
}

const zone = $('drop-zone');
zone.addEventListener('dragover', (e) => {
  e.preventDefault();
  zone.classList.add('over');
});
zone.addEventListener('dragleave', () => zone.classList.remove('over'));
zone.addEventListener('drop', (e) => {
  e.preventDefault();
  zone.classList.remove('over');
  // The kelvo: marks tell where a drop's time goes, up to its zip; the
  // thousand-song test reports them.
  performance.mark('kelvo:drop');
  droppedFiles(e.dataTransfer).then(({ files, foldersLost }) => {
    performance.mark('kelvo:walked');
    $('folders-lost').hidden = !foldersLost;
    if (files.length) addFiles(files);
  });
});
// A file dropped beside the zone must not replace the page.
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => e.preventDefault());
for (const id of ['file-input', 'folder-input']) {
  $(id).addEventListener('change', (e) => {
    addFiles(pickedFiles(e.target.files));
    e.target.value = '';
  });
}
// The page's own buttons open the browser's pickers, in the page's language.
$('choose-files').addEventListener('click', () => $('file-input').click());
$('choose-folder').addEventListener('click', () => $('folder-input').click());
// Where the browser has no folder picker, the button would pick files.
if (!('webkitdirectory' in $('folder-input'))) {
  $('choose-folder').hidden = true;
  $('no-folders').hidden = false;
}
$('clear').addEventListener('click', () => {
  state.files = [];
  convertAll();
});

// ---- conversion ---------------------------------------------------------

function onSettings(now) {
  showSettings(now);
  if (now.valid) convertAll();
}

// The program's switches for the settings, or what is out of range, each
// field by its name with its range.
function showSettings(now) {
  $('settings-error').hidden = now.valid;
  $('settings-problems').replaceChildren(
    ...now.invalid.map((s) =>
      Object.assign(document.createElement('span'), {
        textContent: text(state.lang, 'outOfRange', { field: text(state.lang, s.id), min: s.min, max: s.max }),
      })),
  );
  $('switch-line').textContent = !now.valid ? '\u2014' : now.commandLine.length ? now.commandLine.join(' ') : text(state.lang, 'none');
}

// Converts every song again; a newer round (new files, settings or
// language) makes the results of an older one be thrown away.
async function convertAll() {
  const generation = ++state.generation;
  const now = settings.current();
  showSettings(now);
  const { songs, ignored } = matchFiles(state.files);
  state.ignored = ignored;
  state.entries = songs.map((song) => ({
    song,
    key: song.path,
    name: song.name,
    folder: song.folder,
    destination: destinationName(song.name),
    zipPath: destinationPath(song.path),
    state: 'waiting',
  }));
  if (!state.entries.some((e) => e.key === state.shown)) showSong(null);
  if (!now.valid) {
    renderResults();
    document.documentElement.dataset.busy = 'false';
    return;
  }
  document.documentElement.dataset.busy = 'true';
  const total = state.entries.length;
  const progress = { done: 0, failed: 0, started: performance.now() };
  // Every song's files are asked for at once, in the songs' order: a file
  // takes long to open but many open together, and the first songs
  // convert while the later ones are read.
  for (const entry of state.entries) for (const f of [entry.song.file, ...Object.values(otherFiles(entry.song))]) bytesOf(f).catch(() => {});
  let next = 0;
  const lane = async () => {
    while (next < total && generation === state.generation) {
      const entry = state.entries[next++];
      entry.state = 'converting';
      renderSoon(entry);
      let result;
      try {
        const sides = Object.entries(otherFiles(entry.song));
        const [zmd, ...sideBytes] = await Promise.all([bytesOf(entry.song.file), ...sides.map(([, f]) => bytesOf(f))]);
        result = await converter.convert({
          zmd,
          name: entry.name,
          options: now.options,
          files: Object.fromEntries(sides.map(([name], k) => [name, sideBytes[k]])),
          lang: state.lang,
        });
      } catch (err) {
        result = failedResult(String(err?.message ?? err));
      }
      if (generation !== state.generation) return;
      finish(entry, result);
      renderSoon(entry);
      progress.done += 1;
      if (entry.kind === 'failed') progress.failed += 1;
      showProgress(progress, total);
    }
  };
  // Twice as many lanes as workers: a lane reads its song's files while
  // the worker converts another's.
  const lanes = Promise.all(Array.from({ length: Math.min(2 * converter.size, total) }, lane));
  // The table is built while the first songs are read.
  renderResults();
  showProgress(progress, total);
  performance.mark('kelvo:listed');
  await lanes;
  if (generation !== state.generation) return;
  performance.mark('kelvo:converted');
  renderChanged();
  performance.mark('kelvo:rendered');
  await renderZip(generation);
  if (generation !== state.generation) return;
  document.documentElement.dataset.busy = 'false';
  const done = state.entries.filter((e) => e.kind !== 'failed').length;
  $('progress').textContent = total ? text(state.lang, 'finished', { done, total }) : '';
  $('progress-bar').hidden = true;
  updateFmHint();
}

// One bar for the round: songs done and failed, and the time left at the
// pace so far.
function showProgress({ done, failed, started }, total) {
  // Told at most ten times a second, and at the end.
  const now = performance.now();
  if (done > 0 && done < total && now - (showProgress.last ?? 0) < 100) return;
  showProgress.last = now;
  const bar = $('progress-bar');
  bar.hidden = total === 0;
  bar.max = Math.max(total, 1);
  bar.value = done;
  const left = done > 0 ? ((performance.now() - started) / done) * (total - done) / 1000 : null;
  $('progress').textContent = text(state.lang, 'progress', {
    done, total, failed, left: left === null ? '\u2026' : formatLength(Math.ceil(left)),
  });
}

// A song the converter's worker could not take: failed, with the reason as
// its message.
function failedResult(message) {
  const text = `${message}\n`;
  return { status: -1, midi: new Uint8Array(0), messages: new Uint8Array(0), text, warnings: 0,
    records: [{ kind: 'error', text, offset: 0, size: 0 }], tracks: [], title: '', lengthTicks: 0, lengthSeconds: 0, sideFiles: [] };
}

// The MIDI file is offered even when its events cannot be read; only the
// view of it is missing then. The roll runs to the song's last event.
// The events are read when the song is first shown, not for every song;
// a failure to read them is told on the song's card.
async function loadFacts(entry) {
  if (entry.facts || entry.unread || !entry.viewable) return;
  const facts = await readFacts(entry.result);
  if (facts?.unread) entry.unread = facts.unread;
  else entry.facts = facts;
  if (entry.node?.isConnected) renderEntry(entry);
}

// The reader's failure is kept as its message.
async function readFacts(result) {
  if (result.status !== 0) return null;
  try {
    const facts = await factsReader.read(result.midi);
    return facts && { ...facts, duration: Math.max(facts.duration, result.lengthSeconds) };
  } catch (err) {
    return { unread: String(err?.message ?? err) };
  }
}

function finish(entry, result) {
  entry.state = 'done';
  entry.result = result;
  entry.kind = resultKind(result.status, result.warnings);
  entry.fmSkipped = entry.kind !== 'failed' && fmTracksSkipped(result.tracks);
  entry.viewable = entry.kind !== 'failed' && result.midi.length <= MAX_FACTS_BYTES;
  entry.clashes = clashesRead(entry.song, result.sideFiles.filter((f) => f.found).map((f) => f.name));
  // The song in the roll stays there, converted anew.
  if (state.shown === entry.key) loadFacts(entry).then(() => state.entries.includes(entry) && showSong(entry.key));
}

// ---- results ------------------------------------------------------------

function renderResults() {
  links.release();
  $('clear').disabled = state.files.length === 0;
  const list = $('songs');
  list.replaceChildren(list.caption, list.tHead, ...state.entries.map(card));
  list.hidden = state.entries.length === 0;
  $('no-songs').hidden = state.entries.length > 0;
  $('zip-place').replaceChildren();
  $('ignored-box').hidden = state.ignored.length === 0;
  $('ignored').replaceChildren(
    ...state.ignored.map((f) => Object.assign(document.createElement('li'), { textContent: f.path })),
  );
  updateFmHint();
}

// Up to this many songs every song's details are open; more are rows.
const OPEN_CARDS = 30;

function card(entry) {
  const node = renderSongCard(state.lang, entry, links, showAndPlay, { open: state.entries.length <= OPEN_CARDS, onWav: renderWavOf });
  entry.node = node;
  return node;
}

// The rows that changed in a round are redrawn together a few times a
// second: every change to a table of a thousand rows lays it out anew.
const changed = new Set();
let redrawTimer = 0;

function renderSoon(entry) {
  changed.add(entry);
  redrawTimer ||= setTimeout(renderChanged, 150);
}

function renderChanged() {
  clearTimeout(redrawTimer);
  redrawTimer = 0;
  for (const entry of changed) if (state.entries.includes(entry)) renderEntry(entry);
  changed.clear();
}

function renderEntry(entry) {
  const old = entry.node;
  old.replaceWith(card(entry));
}

async function renderZip(generation) {
  const done = state.entries.filter((e) => e.state === 'done' && e.kind !== 'failed');
  if (done.length === 0) return;
  const bytes = await zipWriter.call({ entries: done.map((e) => ({ name: e.zipPath, bytes: e.result.midi })) });
  if (generation !== state.generation) return;
  const a = links.link(ZIP_NAME, bytes, 'application/zip', text(state.lang, 'downloadAll'));
  a.id = 'zip';
  $('zip-place').replaceChildren(a);
  performance.mark('kelvo:zipped');
}

function updateFmHint() {
  $('fm-hint').hidden = !state.entries.some((e) => e.fmSkipped);
}

// ---- piano roll and player ---------------------------------------------

const canvas = $('roll');

function shownEntry() {
  return state.entries.find((e) => e.key === state.shown && e.facts) ?? null;
}

function showSong(key) {
  const entry = state.entries.find((e) => e.key === key && e.facts);
  const same = state.shown === key;
  state.shown = entry ? key : null;
  player.load(entry ? { plan: buildPlan(entry.facts), midi: entry.result.midi, duration: entry.facts.duration } : null);
  if (entry && !same) state.view = { start: 0, secondsPerPixel: Number.POSITIVE_INFINITY };
  $('shown-song').textContent = entry ? `${entry.key}${entry.result.title ? ` \u2014 ${entry.result.title}` : ''}` : text(state.lang, 'nothingShown');
  if (entry) $('shown-song').removeAttribute('data-text');
  else $('shown-song').dataset.text = 'nothingShown';
  for (const id of ['play', 'zoom-in', 'zoom-out', 'scroll']) $(id).disabled = !entry;
  document.documentElement.dataset.shown = state.shown ?? '';
  updatePlayButton();
  redraw();
}

function redraw() {
  const entry = shownEntry();
  const duration = entry ? entry.facts.duration : 0;
  state.view = clampView(state.view, duration, canvas.width);
  const position = player.position();
  drawRoll(canvas, entry?.facts ?? null, state.view, position);
  const output = $('position');
  output.value = `${formatLength(position)} / ${formatLength(duration)}`;
  output.dataset.seconds = position.toFixed(3);
  const latest = Math.max(0, duration - canvas.width * state.view.secondsPerPixel);
  $('scroll').value = latest > 0 ? String(Math.round((state.view.start / latest) * 1000)) : '0';
}

function updatePlayButton() {
  const button = $('play');
  // The label says what a press does; a pressed state would say it twice.
  button.textContent = text(state.lang, player.playing ? 'pause' : 'play');
}

// What the card's button says: the song in the roll, in view with the
// keyboard's focus, playing from the start.
async function showAndPlay(key) {
  const wanted = state.entries.find((e) => e.key === key);
  if (!wanted) return;
  await loadFacts(wanted);
  showSong(key);
  if (!shownEntry()) return;
  canvas.scrollIntoView({ block: 'center' });
  canvas.focus({ preventScroll: true });
  await seek(0);
  if (!player.playing) await togglePlay();
}

// One frame loop while playing, however often playback is started.
let animating = false;

function animate() {
  if (animating) return;
  animating = true;
  const frame = () => {
    if (player.playing) {
      // Keep the position line in sight while playing.
      const width = canvas.width * state.view.secondsPerPixel;
      const p = player.position();
      if (p < state.view.start || p > state.view.start + width * 0.9) state.view = { ...state.view, start: p - width * 0.1 };
    }
    redraw();
    if (player.playing) requestAnimationFrame(frame);
    else animating = false;
  };
  frame();
}

async function seek(time) {
  const started = player.seek(time);
  // The line moves to the sought place at once, before playing goes on.
  redraw();
  await started;
  updatePlayButton();
  animate();
}

async function togglePlay() {
  if (!shownEntry()) return;
  if (player.playing) {
    player.pause();
  } else {
    // The label says Pause from the press, while the synthesiser starts.
    const started = player.play();
    updatePlayButton();
    animate();
    await started;
  }
  updatePlayButton();
  // A pause shows the place it holds at once, not on the frame loop's last frame.
  if (!player.playing) redraw();
  animate();
}

// Zooms about the play position when it is in view, else about the middle.
function zoom(factor) {
  const { start, secondsPerPixel } = state.view;
  const p = player.position();
  const visible = p >= start && p <= start + canvas.width * secondsPerPixel;
  const anchor = visible ? p : start + (canvas.width * secondsPerPixel) / 2;
  const x = (anchor - start) / secondsPerPixel;
  state.view = { secondsPerPixel: secondsPerPixel * factor, start: anchor - x * secondsPerPixel * factor };
  redraw();
}

function scrollBy(fraction) {
  state.view = { ...state.view, start: state.view.start + fraction * canvas.width * state.view.secondsPerPixel };
  redraw();
}

$('play').addEventListener('click', togglePlay);
$('zoom-in').addEventListener('click', () => zoom(0.5));
$('zoom-out').addEventListener('click', () => zoom(2));
$('scroll').addEventListener('input', (e) => {
  const entry = shownEntry();
  if (!entry) return;
  const latest = Math.max(0, entry.facts.duration - canvas.width * state.view.secondsPerPixel);
  state.view = { ...state.view, start: (Number(e.target.value) / 1000) * latest };
  redraw();
});
canvas.addEventListener('click', (e) => {
  if (!shownEntry()) return;
  const rect = canvas.getBoundingClientRect();
  seek(timeAt(state.view, ((e.clientX - rect.left) * canvas.width) / rect.width));
});
canvas.addEventListener('keydown', (e) => {
  const keys = {
    ArrowLeft: () => scrollBy(-0.2),
    ArrowRight: () => scrollBy(0.2),
    '+': () => zoom(0.5),
    '=': () => zoom(0.5),
    '-': () => zoom(2),
    ' ': togglePlay,
    Home: () => seek(0),
  };
  if (keys[e.key]) {
    e.preventDefault();
    keys[e.key]();
  }
});

// ---- language -----------------------------------------------------------

$('language').addEventListener('change', (e) => {
  state.lang = e.target.value;
  applyTexts();
  convertAll();
});

// Offline after the first visit: the service worker keeps the site. It
// cannot from a file: address, or where the browser has none.
if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
  navigator.serviceWorker.register(new URL('service-worker.js', document.baseURI).href).catch(() => {
    $('no-offline').hidden = false;
  });
} else {
  $('no-offline').hidden = false;
}

applyTexts();
showSettings(settings.current());
redraw();
document.documentElement.dataset.ready = 'true';

$('filter').addEventListener('change', (e) => {
  $('songs').dataset.filter = e.target.value;
});
