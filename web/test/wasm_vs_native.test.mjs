// The WebAssembly converter against the native program, song by song: the
// form's settings as the options record against the command line the page
// shows for them, with the same exit status, the same MIDI bytes, the same
// messages (code page 932), the same readable text as the program writes
// with --encoding=utf-8, and the song's facts as --info --report=- gives
// them.
//
// Needs the module (KELVO_WASM_DIR, default build-web/wasm) and a native
// build with the program and make_songs (KELVO_NATIVE_DIR, default build).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { convertWith } from '../src/converter-worker.js';
import { commandLine, defaultValues, toOptions } from '../src/settings.js';
import { need, needNativeTools } from './support/native.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const wasmDir = resolve(process.env.KELVO_WASM_DIR ?? join(root, 'build-web/wasm'));
const nativeDir = resolve(process.env.KELVO_NATIVE_DIR ?? join(root, 'build'));
const program = join(nativeDir, 'kelvo');

let kelvo;
let work;

before(async () => {
  need(join(wasmDir, 'kelvo.js'), 'build the module (see README, "The web page")');
  needNativeTools(nativeDir);
  const { default: createKelvo } = await import(pathToFileURL(join(wasmDir, 'kelvo.js')).href);
  kelvo = await createKelvo({ wasmBinary: readFileSync(join(wasmDir, 'kelvo.wasm')) });
  work = mkdtempSync(join(tmpdir(), 'kelvo-wasm-'));
  await run(join(nativeDir, 'make_songs'), [work], root);
  process.on('exit', () => rmSync(work, { recursive: true, force: true }));
});

// The program writes the messages in the locale's style; without a locale
// (LC_ALL=C, no LANGUAGE) a pipe gets the default bytes, as the module does.
const noLocale = { ...process.env, LC_ALL: 'C' };
delete noLocale.LANGUAGE;

function run(file, args, cwd) {
  return new Promise((done) => {
    execFile(file, args, { cwd, env: noLocale, encoding: 'buffer', maxBuffer: 1 << 30 }, (error, stdout, stderr) => {
      done({ status: error ? error.code : 0, stdout, stderr });
    });
  });
}

// The program on a song in its own directory, as a user would run it there.
async function native(dir, name, switches) {
  const out = mkdtempSync(join(work, 'out-'));
  const r = await run(program, [name, ...switches, '-o', join(out, 'out')], dir);
  const midiFile = join(out, 'out.MID');
  const midi = existsSync(midiFile) ? readFileSync(midiFile) : Buffer.alloc(0);
  rmSync(out, { recursive: true });
  return { status: r.status, midi, messages: r.stderr };
}

// The module on the same song, with every other file of its directory given.
function wasm(dir, name, options, lang) {
  const files = {};
  for (const f of readdirSync(dir)) if (f !== name) files[f] = readFileSync(join(dir, f));
  return convertWith(kelvo, { zmd: readFileSync(join(dir, name)), name, options, files, lang });
}

// The form's values with `changes`, as the options record and as the
// program's command line.
function settingsOf(changes) {
  const values = { ...defaultValues(), ...changes };
  return { options: toOptions(values), switches: commandLine(values) };
}

// The text is the records of the one conversion, whose stream is code page
// 932: where the notes reach their bound, the program writing UTF-8 cuts
// them elsewhere, so `cut` compares the text with the stream read in its
// code page instead.
async function compare(dir, name, changes, lang, { cut = false } = {}) {
  const { options, switches } = settingsOf(changes);
  const what = `${name} ${switches.join(' ')} (${lang})`;
  const got = wasm(dir, name, options, lang);
  const want = await native(dir, name, [`--lang=${lang}`, ...switches]);
  assert.equal(got.status, want.status, `${what}: status`);
  assert.ok(Buffer.from(got.midi).equals(want.midi), `${what}: MIDI file`);
  assert.ok(Buffer.from(got.messages).equals(want.messages), `${what}: messages`);
  const readable = cut
    ? new TextDecoder('shift_jis').decode(want.messages)
    : (await native(dir, name, [`--lang=${lang}`, '--encoding=utf-8', ...switches])).messages.toString('utf8');
  assert.equal(got.text, readable, `${what}: text`);
  assert.equal(got.warnings, got.records.filter((r) => r.kind === 'warning').length, `${what}: warnings`);
  return got;
}

// Limits how many native programs run at once.
async function inTurn(tasks, width = 8) {
  const queue = [...tasks];
  const lanes = Array.from({ length: width }, async () => {
    while (queue.length) await queue.shift()();
  });
  await Promise.all(lanes);
}

// Changes to the form's values, each a setting or several.
const settingSets = [
  {}, { loops: 3 }, { fitLoops: true }, { fmTracks: true }, { loops: 1, fadeSpeed: 0 },
  { fadeSpeed: 30, fadeDelay: 96 }, { bendInterval: 4 }, { release: { on: true, value: '' } },
  { release: { on: true, value: 8 } }, { release: { on: true, value: 0 } }, { initEvents: { on: true, value: '' } },
  { initEvents: { on: true, value: 5 }, exclusiveWait: 5 }, { roundTempo: true, timerA: true }, { statusBytes: true },
  { loops: 3, fitLoops: true, fmTracks: true }, { metaTextUtf8: true },
];

test('every builder song converts as the program converts it, under every set of settings', async () => {
  const tasks = [];
  for (const sub of ['songs', 'bad']) {
    const dir = join(work, sub);
    for (const name of readdirSync(dir).filter((f) => f.endsWith('.ZMD'))) {
      for (const changes of settingSets) {
        for (const lang of ['ja', 'en']) tasks.push(() => compare(dir, name, changes, lang));
      }
    }
  }
  await inTurn(tasks);
});

test('the song\'s facts and the skipped FM tracks are those --info gives', async () => {
  const dir = join(work, 'songs');
  for (const name of readdirSync(dir).filter((f) => f.endsWith('.ZMD'))) {
    for (const changes of [{}, { fmTracks: true }, { metaTextUtf8: true }]) {
      const { options, switches } = settingsOf(changes);
      const got = wasm(dir, name, options, 'en');
      const info = JSON.parse((await run(program, ['--info', '--report=-', ...switches, name], dir)).stdout).songs[0];
      const what = `${name} ${switches.join(' ')}`;
      assert.equal(got.title, info.title, what);
      assert.equal(Number(got.lengthSeconds.toFixed(3)), info.length_seconds, what);
      assert.deepEqual(got.tracks, info.tracks.map(({ kind, channel, converted, name: n, notes }) => ({ kind, channel, converted, name: n, notes })), what);
      assert.deepEqual(got.sideFiles, info.side_files.map((f) => ({ name: f.path, mdd: f.kind === 'MDD', found: f.found })), what);
    }
  }
});

test('an option out of its range is refused as the switch is, naming the field', () => {
  const dir = join(work, 'songs');
  for (const [options, field] of [[{ fade_speed: 200 }, 'fade_speed'], [{ loop_count: -1 }, 'loop_count'], [{ release: 'cutGates', release_gate: 128 }, 'release_gate']]) {
    const got = wasm(dir, 'SONG01.ZMD', options, 'en');
    assert.equal(got.status, 1, field);
    assert.equal(got.midi.length, 0, field);
    assert.match(got.text, new RegExp(`Error: ${field}: `), field);
  }
  assert.throws(() => wasm(dir, 'SONG01.ZMD', { loops: 3 }, 'en'), TypeError);
  assert.throws(() => wasm(dir, 'SONG01.ZMD', { release: 'sometimes' }, 'en'), TypeError);
});

test('the songs that fail give their status and message and no MIDI file', async () => {
  const dir = join(work, 'bad');
  for (const [name, status] of [['TEXT.ZMD', 1], ['EMPTY.ZMD', 1], ['NOMDD.ZMD', 1], ['CUT.ZMD', 1]]) {
    const got = await compare(dir, name, {}, 'en');
    assert.equal(got.status, status, name);
    assert.equal(got.midi.length, 0, name);
    assert.match(got.text, name === 'NOMDD.ZMD' ? /NOSUCH\.MDD: MDD file not found/ : /Error: /, name);
  }
});

test('warnings are counted in either language, though most say so only in English', async () => {
  for (const lang of ['ja', 'en']) {
    const got = await compare(join(work, 'warned'), 'LOOPWARN.ZMD', {}, lang);
    assert.equal(got.status, 0, lang);
    assert.equal(got.warnings, 1, lang);
  }
  const clean = await compare(join(work, 'songs'), 'SONG01.ZMD', {}, 'ja');
  assert.equal(clean.warnings, 0);
});

test('a long song converts as the program converts it', async () => {
  const got = await compare(join(work, 'slow'), 'SLOW.ZMD', {}, 'ja');
  assert.equal(got.status, 0);
  assert.ok(got.midi.length > 10_000_000);
});

test('notes cut at the bound on messages are cut as the program cuts them', async () => {
  for (const lang of ['ja', 'en']) {
    const got = await compare(join(work, 'runaway'), 'RUNAWAY.ZMD', {}, lang, { cut: true });
    assert.equal(got.status, 1);
    assert.ok(got.messages.length > 1_000_000);
  }
});

test('a Shift_JIS title and a source name in UTF-8 come out readable', async () => {
  const dir = mkdtempSync(join(work, 'names-'));
  copyFileSync(join(work, 'songs/SONG04.ZMD'), join(dir, '曲.ZMD'));
  copyFileSync(join(work, 'songs/SONG04.sig'), join(dir, '曲.sig'));
  const got = await compare(dir, '曲.ZMD', {}, 'ja');
  assert.match(got.text, /曲\.sig:/);
  assert.match(got.text, /TITLE:テスト曲 04/);
  const english = await compare(join(work, 'songs'), 'SONG04.ZMD', {}, 'en');
  assert.match(english.text, /TITLE:テスト曲 04/);
});

test('files are found in another letter case, the first such name in byte order', async () => {
  const dir = mkdtempSync(join(work, 'case-'));
  copyFileSync(join(work, 'songs/SONG07.ZMD'), join(dir, 'SONG07.ZMD'));
  copyFileSync(join(work, 'songs/SETUP07.MDD'), join(dir, 'setup07.mdd'));
  // Two signature files in other cases: the program takes "SONG07.SIG".
  writeFileSync(join(dir, 'SONG07.SIG'), readFileSync(join(work, 'songs/SONG04.sig')));
  writeFileSync(join(dir, 'song07.sig'), 'not read\r\n');
  const got = wasm(dir, 'SONG07.ZMD', {}, 'en');
  const want = await native(dir, 'SONG07.ZMD', ['--lang=en']);
  assert.equal(got.status, 0);
  assert.equal(got.status, want.status);
  assert.ok(Buffer.from(got.midi).equals(want.midi));
  // The messages name the file found, as the program's do.
  assert.ok(Buffer.from(got.messages).equals(want.messages));
  assert.match(got.text, /Reading the signature file SONG07\.SIG\./);
});
