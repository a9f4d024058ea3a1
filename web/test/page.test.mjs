// The built site in headless Chromium, served on 127.0.0.1: files dropped
// or picked, settings changed, results, downloads compared byte for byte
// with the native program, the piano roll, playback, and a slow song.
//
// Needs the site (KELVO_SITE_DIR, default build-web/site), a native build
// with the program and make_songs (KELVO_NATIVE_DIR, default build) and
// Chromium (KELVO_CHROMIUM, default /usr/bin/chromium). The screenshot goes
// to KELVO_TEST_OUTPUT (default build-web/test-output).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { unzipSync } from 'fflate';

import { BACKGROUND, TRACK_COLOURS } from '../src/piano-roll.js';
import { launchBrowser } from './support/browser.mjs';
import { need, needNativeTools, runNative } from './support/native.mjs';
import { download, dropFiles, dropPaths, freshDir, openPage, pickFiles, showSong, songState, waitIdle } from './support/page.mjs';
import { serveSite } from './support/server.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const siteDir = resolve(process.env.KELVO_SITE_DIR ?? join(root, 'build-web/site'));
const nativeDir = resolve(process.env.KELVO_NATIVE_DIR ?? join(root, 'build'));
const outputDir = resolve(process.env.KELVO_TEST_OUTPUT ?? join(root, 'build-web/test-output'));
const program = join(nativeDir, 'kelvo');
const example = join(root, 'examples/song.zmd');
const exampleSig = join(root, 'examples/song.sig');
const english = ['--lang=en', '--encoding=utf-8'];
const utf8 = new TextDecoder();

let work;
let site;
let chromium;

before(async () => {
  need(join(siteDir, 'index.html'), 'build the site (see README, "The web page")');
  needNativeTools(nativeDir);
  work = freshDir(tmpdir(), 'kelvo-page-');
  execFileSync(join(nativeDir, 'make_songs'), [work]);
  writeFileSync(join(work, 'notes.txt'), 'not a song\n');
  // The example song marked as made for a modified driver: converted, with a warning.
  const warned = readFileSync(example);
  warned[7] = 0xf0;
  writeFileSync(join(work, 'WARNED.ZMD'), warned);
  site = await serveSite(siteDir);
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await site?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function newPage({ url = site.url, ...options } = {}) {
  const downloads = freshDir(work, 'downloads-');
  const opened = await openPage(chromium.browser, url, { downloads, ...options });
  return { ...opened, downloads };
}

function songFiles(dir) {
  return readdirSync(dir).map((f) => join(dir, f));
}

function hexToRgb(hex) {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

// Pixels of each colour in the canvas, counted exactly.
async function canvasColours(page, colours) {
  return page.evaluate((colours) => {
    const canvas = document.getElementById('roll');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const counts = colours.map(() => 0);
    for (let i = 0; i < data.length; i += 4) {
      const k = colours.findIndex((c) => c[0] === data[i] && c[1] === data[i + 1] && c[2] === data[i + 2]);
      if (k >= 0) counts[k] += 1;
    }
    return counts;
  }, colours.map(hexToRgb));
}

// Every request stayed on the site's own server.
function assertLocal(requests) {
  const away = requests.filter((u) => !u.startsWith(site.url) && !u.startsWith('blob:') && !u.startsWith('data:'));
  assert.deepEqual(away, []);
}

test('the example song with its signature file: the program\'s bytes, title, messages and a drawn piano roll', async () => {
  const { page, requests, errors, downloads } = await newPage();
  await dropFiles(page, [example, exampleSig]);
  await waitIdle(page);
  const native = await runNative(program, work, example, [exampleSig], english);
  assert.equal(native.status, 0);

  const shown = await songState(page, 'song.zmd');
  assert.equal(shown.result, 'converted');
  assert.equal(shown.title, 'kelvo example song');
  assert.equal(shown.length, '0:45');
  assert.equal(shown.messages, utf8.decode(native.messages));
  assert.deepEqual(shown.tracks, [['1', 'MIDI', '1', 'Melody', '66'], ['2', 'MIDI', '2', 'Chords', '97'], ['3', 'MIDI', '3', 'Bass', '41']]);
  assert.equal(shown.download, 'song.MID');
  assert.deepEqual(await download(page, 'tbody.song a.download', downloads), native.midi);

  await showSong(page, 'song.zmd');
  const counts = await canvasColours(page, [...TRACK_COLOURS.slice(0, 3), BACKGROUND]);
  for (let k = 0; k < 3; ++k) assert.ok(counts[k] > 200, `track ${k + 1}'s colour drawn (${counts[k]} pixels)`);

  assertLocal(requests);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the language comes from the browser and can be switched; the messages follow it', async () => {
  const { page } = await newPage({ languages: ['ja-JP', 'en'] });
  assert.equal(await page.$eval('#language', (s) => s.value), 'ja');
  assert.equal(await page.$eval('html', (h) => h.lang), 'ja');
  await dropFiles(page, [example, exampleSig]);
  await waitIdle(page);
  const japanese = await runNative(program, work, example, [exampleSig], ['--lang=ja', '--encoding=utf-8']);
  assert.equal((await songState(page, 'song.zmd')).messages, utf8.decode(japanese.messages));
  assert.equal(await page.$eval('tbody.song .result', (e) => e.textContent), '変換しました');

  // By keyboard: the language list is an ordinary select.
  await page.focus('#language');
  await page.select('#language', 'en');
  await waitIdle(page);
  const english_ = await runNative(program, work, example, [exampleSig], english);
  assert.equal((await songState(page, 'song.zmd')).messages, utf8.decode(english_.messages));
  assert.equal(await page.$eval('html', (h) => h.lang), 'en');
  assert.equal(await page.$eval('#settings-heading', (e) => e.textContent), 'Settings');
  await page.close();
});

test('changed settings give the program\'s bytes for the same switches', async () => {
  const { page, downloads } = await newPage();
  const songs = join(work, 'songs');
  // SONG02 has loops of different lengths (and reads SETUP02.MDD); SONG03 an FM track.
  const files = ['SONG02.ZMD', 'SETUP02.MDD', 'SONG03.ZMD'].map((f) => join(songs, f));
  await pickFiles(page, [example, exampleSig, ...files]);
  await waitIdle(page);
  assert.equal((await songState(page, 'SONG03.ZMD')).fmSkipped, true);
  assert.equal(await page.$eval('#fm-hint', (e) => e.hidden), false);

  const others = (song) => files.filter((f) => !f.endsWith('.ZMD')).concat(song === example ? [exampleSig] : []);
  async function expectNative(song, name, switches) {
    const native = await runNative(program, work, song, others(song), switches);
    assert.equal(native.status, 0, `${name} ${switches}`);
    const got = await download(page, `tbody.song[data-song="${name}"] a.download`, downloads);
    assert.deepEqual(got, native.midi, `${name} with ${switches.join(' ')}`);
  }

  // Typed into the loop count, then Tab: a change converts again.
  await page.click('#loops', { clickCount: 3 });
  await page.keyboard.type('3');
  await page.keyboard.press('Tab');
  await waitIdle(page);
  assert.equal(await page.$eval('#switch-line', (e) => e.textContent), '-L3');
  await expectNative(example, 'song.zmd', ['-L3']);
  clear(downloads);

  await page.focus('#fitLoops');
  await page.keyboard.press('Space');
  await waitIdle(page);
  await expectNative(join(songs, 'SONG02.ZMD'), 'SONG02.ZMD', ['-L3', '-J']);
  clear(downloads);

  await page.focus('#fmTracks');
  await page.keyboard.press('Space');
  await waitIdle(page);
  assert.equal((await songState(page, 'SONG03.ZMD')).fmSkipped, false);
  assert.equal(await page.$eval('#fm-hint', (e) => e.hidden), true);
  await expectNative(join(songs, 'SONG03.ZMD'), 'SONG03.ZMD', ['-L3', '-J', '-M']);
  clear(downloads);

  // The switches with an optional number: -R alone, -I with one.
  await page.click('#release');
  await page.click('#initEvents');
  await page.click('#initEventsValue', { clickCount: 3 });
  await page.keyboard.type('24');
  await page.keyboard.press('Tab');
  await page.click('#statusBytes');
  await waitIdle(page);
  assert.equal(await page.$eval('#switch-line', (e) => e.textContent), '-L3 -J -M -R -I24 -S');
  await expectNative(example, 'song.zmd', ['-L3', '-J', '-M', '-R', '-I24', '-S']);
  clear(downloads);

  // A value out of range is marked and converts nothing until mended.
  await page.click('#bendInterval', { clickCount: 3 });
  await page.keyboard.type('0');
  await page.keyboard.press('Tab');
  assert.equal(await page.$eval('#bendInterval', (e) => e.getAttribute('aria-invalid')), 'true');
  assert.equal(await page.$eval('#settings-error', (e) => e.hidden), false);
  assert.equal(await page.$eval('#settings-problems', (e) => e.textContent), 'Bend interval in clocks (-B): a whole number from 1 to 127.');
  // A sign is no digit: the field is named with its range, and no "NaN" shows anywhere.
  await page.click('#bendInterval', { clickCount: 3 });
  await page.keyboard.type('1');
  await page.click('#loops', { clickCount: 3 });
  await page.keyboard.type('-1');
  await page.keyboard.press('Tab');
  assert.equal(await page.$eval('#settings-problems', (e) => e.textContent), 'Loop count (-L): a whole number from 0 to 2147483647.');
  assert.equal(await page.$eval('#loops-range', (e) => e.textContent), '0 to 2147483647');
  assert.doesNotMatch(await page.$eval('main', (e) => e.textContent), /NaN/);
  await page.close();
});

// cp932 of ピアノ, for a signature file's track name.
const PIANO = Buffer.from([0x83, 0x73, 0x83, 0x41, 0x83, 0x6d]);

// A tree of Japanese titles and track names: two songs of one name in two
// folders, each with its own MDD file of the same name and other bytes, and
// a song whose FM track is skipped.
function makeTree() {
  const songs = join(work, 'songs');
  const tree = freshDir(work, 'tree-');
  const put = (path, bytes) => {
    mkdirSync(dirname(join(tree, path)), { recursive: true });
    writeFileSync(join(tree, path), bytes);
  };
  const piano = (sig) => {
    const bytes = readFileSync(join(songs, sig));
    const at = bytes.indexOf('Lead');
    return Buffer.concat([bytes.subarray(0, at), PIANO, bytes.subarray(at + 4)]);
  };
  put('disk1/SONG04.ZMD', readFileSync(join(songs, 'SONG04.ZMD')));
  put('disk1/SONG04.sig', piano('SONG04.sig'));
  put('disk1/SONG03.ZMD', readFileSync(join(songs, 'SONG03.ZMD')));
  put('disk1/bgm/SONG07.ZMD', readFileSync(join(songs, 'SONG07.ZMD')));
  put('disk1/bgm/SONG07.sig', piano('SONG07.sig'));
  put('disk1/bgm/SETUP07.MDD', readFileSync(join(songs, 'SETUP07.MDD')));
  put('disk2/SONG07.ZMD', readFileSync(join(songs, 'SONG07.ZMD')));
  put('disk2/SETUP07.MDD', 'F0 41 10 42 12 40 00 7F 01 40 F7\r\n');
  return { tree, songs: ['disk1/SONG03.ZMD', 'disk1/SONG04.ZMD', 'disk1/bgm/SONG07.ZMD', 'disk2/SONG07.ZMD'] };
}

// What --info says of a song run in its folder: its JSON report and its
// length as the text shows it.
function nativeInfo(dir, name, switches) {
  const json = spawnSync(program, ['--info', '--report=-', ...switches, name], { cwd: dir, encoding: 'utf8' });
  const textual = spawnSync(program, ['--info', '--lang=en', '--encoding=utf-8', ...switches, name], { cwd: dir, encoding: 'utf8' });
  return { ...JSON.parse(json.stdout).songs[0], length: /length: (\S+)/.exec(textual.stdout)[1] };
}

test('a dropped tree: songs in path order, each reading its own folder, cards as --info gives them, the zip as --out-dir', async () => {
  const { page, downloads } = await newPage();
  const { tree, songs } = makeTree();
  await dropPaths(page, [join(tree, 'disk1'), join(tree, 'disk2')]);
  await waitIdle(page);
  assert.deepEqual(await page.$$eval('tbody.song', (lis) => lis.map((li) => li.dataset.song)), songs);

  async function expectInfo(switches) {
    for (const path of songs) {
      const dir = join(tree, dirname(path));
      const info = nativeInfo(dir, basename(path), switches);
      const shown = await songState(page, path);
      assert.equal(shown.result, info.result, path);
      assert.equal(shown.title, info.title, path);
      assert.equal(shown.length, info.length, path);
      assert.deepEqual(shown.tracks, info.tracks.map((t, k) =>
        [String(k + 1), t.kind, String(t.channel), t.name || '\u2014', t.converted ? String(t.notes) : 'skipped']), path);
      assert.deepEqual(shown.sideFiles, info.side_files.map((f) => `${f.kind} ${f.path}${f.found ? '' : ' (missing)'}`), path);
      assert.equal(shown.fmSkipped, info.tracks_skipped > 0, path);
      assert.deepEqual(shown.clashes, [], path);
    }
  }
  await expectInfo([]);
  assert.equal((await songState(page, 'disk1/SONG04.ZMD')).title, 'テスト曲 04');
  assert.equal((await songState(page, 'disk1/SONG04.ZMD')).tracks[0][3], 'ピアノ');
  // The README's picture, with a Japanese song in the roll, is taken here
  // (and copied to doc/ on request).
  await showSong(page, 'disk1/SONG04.ZMD');
  mkdirSync(outputDir, { recursive: true });
  await page.screenshot({ path: join(outputDir, 'web-page.png'), fullPage: true });
  if (process.env.KELVO_UPDATE_SCREENSHOT) copyFileSync(join(outputDir, 'web-page.png'), join(root, 'doc/web-page.png'));

  // The zip holds what --batch --out-dir writes for the same tree.
  const out = freshDir(work, 'out-');
  spawnSync(program, ['--batch', `--out-dir=${out}`, tree]);
  const written = execFileSync('find', ['.', '-type', 'f'], { cwd: out, encoding: 'utf8' }).split('\n').filter(Boolean).map((f) => f.slice(2)).sort();
  const zip = unzipSync(await download(page, '#zip', downloads));
  assert.deepEqual(Object.keys(zip).sort(), written);
  for (const f of written) assert.deepEqual(Buffer.from(zip[f]), readFileSync(join(out, f)), f);
  // Two songs of one name read their own MDD files: their MIDI files differ.
  assert.notDeepEqual(Buffer.from(zip['disk1/bgm/SONG07.MID']), Buffer.from(zip['disk2/SONG07.MID']));

  // The song's texts written as UTF-8 are still shown as written.
  await page.click('#metaTextUtf8');
  await waitIdle(page);
  await expectInfo(['--meta-text=utf-8']);
  await page.close();
});

test('a tree dropped where the browser gives entries but no file handles is walked and converted the same', async () => {
  const { page, downloads } = await newPage();
  await page.evaluateOnNewDocument(() => {
    delete DataTransferItem.prototype.getAsFileSystemHandle;
  });
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  assert.equal(await page.evaluate(() => 'getAsFileSystemHandle' in DataTransferItem.prototype), false);
  const { tree, songs } = makeTree();
  await dropPaths(page, [join(tree, 'disk1'), join(tree, 'disk2')]);
  await waitIdle(page);
  await page.waitForSelector('#zip');
  assert.deepEqual(await page.$$eval('tbody.song', (lis) => lis.map((li) => li.dataset.song)), songs);
  const out = freshDir(work, 'out-');
  spawnSync(program, ['--batch', `--out-dir=${out}`, tree]);
  const written = execFileSync('find', ['.', '-type', 'f'], { cwd: out, encoding: 'utf8' }).split('\n').filter(Boolean).map((f) => f.slice(2)).sort();
  const zip = unzipSync(await download(page, '#zip', downloads));
  assert.deepEqual(Object.keys(zip).sort(), written);
  for (const f of written) assert.deepEqual(Buffer.from(zip[f]), readFileSync(join(out, f)), f);
  await page.close();
});

test('loose files of one name and other bytes are named on the song that reads them; a folder can be picked', async () => {
  const { page } = await newPage({ languages: ['en'] });
  const { tree } = makeTree();
  await pickFiles(page, [join(tree, 'disk1/bgm/SONG07.ZMD'), join(tree, 'disk1/bgm/SETUP07.MDD'), join(tree, 'disk1/SONG04.ZMD'), join(tree, 'disk2/SETUP07.MDD')]);
  await waitIdle(page);
  const song07 = await songState(page, 'SONG07.ZMD');
  assert.deepEqual(song07.clashes, ['SETUP07.MDD']);
  assert.match(await page.$eval('tbody.song[data-song="SONG07.ZMD"] [data-clash]', (p) => p.textContent), /Two files named SETUP07\.MDD with different bytes/);
  // SONG04 reads no MDD file: nothing to say there.
  assert.deepEqual((await songState(page, 'SONG04.ZMD')).clashes, []);

  await page.click('#clear');
  await waitIdle(page);
  const input = await page.$('#folder-input');
  await input.uploadFile(join(tree, 'disk2'));
  await waitIdle(page);
  assert.deepEqual(await page.$$eval('tbody.song', (lis) => lis.map((li) => li.dataset.song)), ['disk2/SONG07.ZMD']);
  await page.close();
});

test('a worker that fails to load fails its song with a message; a new one takes the songs after it', async () => {
  const { page } = await newPage({ languages: ['en'] });
  // The first load of each worker's script is refused, from the server:
  // the service worker's copy is passed by.
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.setBypassServiceWorker', { bypass: true });
  site.refuseNext('/converter-worker.js');
  site.refuseNext('/facts-worker.js');
  const songs = join(work, 'songs');
  await pickFiles(page, ['SONG01.ZMD', 'SONG04.ZMD', 'SONG05.ZMD'].map((f) => join(songs, f)));
  await waitIdle(page);
  // Three songs on three workers of the pool: the one whose worker did not
  // load fails, saying so; the others convert.
  const states = await Promise.all(['SONG01.ZMD', 'SONG04.ZMD', 'SONG05.ZMD'].map(async (name) => ({ name, ...(await songState(page, name)) })));
  const failed = states.filter((st) => st.result === 'failed');
  assert.equal(failed.length, 1);
  assert.match(failed[0].messages, /the converter worker failed/);
  const [one, two] = states.filter((st) => st.result === 'converted').map((st) => st.name);
  assert.ok(two, 'two songs converted');
  // The first song shown is read by a worker that fails too: it stays
  // converted, with nothing to show, and says why; the next one shows.
  await page.click(`tbody.song[data-song="${one}"] button.show`);
  await page.waitForSelector(`tbody.song[data-song="${one}"] .unread`);
  assert.match(await page.$eval(`tbody.song[data-song="${one}"] .unread`, (p) => p.textContent), /MIDI reader worker failed/);
  await showSong(page, two);
  await page.close();
});

test('a thousand songs in nested folders: one bar, light rows, a filter, and the zip of --batch --out-dir', async (t) => {
  const { page, downloads } = await newPage({ languages: ['en'] });
  const songs = join(work, 'songs');
  const tree = freshDir(work, 'thousand-');
  const names = readdirSync(songs);
  const wanted = names.filter((f) => f.endsWith('.ZMD')).sort().slice(0, 25);
  for (let a = 0; a < 10; ++a) {
    for (let b = 0; b < 4; ++b) {
      const dir = join(tree, `disk${a}`, `bgm${b}`);
      mkdirSync(dir, { recursive: true });
      for (const f of names.filter((n) => !n.endsWith('.ZMD') || wanted.includes(n))) copyFileSync(join(songs, f), join(dir, f));
    }
  }
  // One song that fails, for the filter.
  copyFileSync(join(work, 'bad', 'TEXT.ZMD'), join(tree, 'disk0', 'TEXT.ZMD'));

  const started = Date.now();
  await dropPaths(page, [join(tree, 'disk0'), ...Array.from({ length: 9 }, (_, a) => join(tree, `disk${a + 1}`))]);
  // One bar for the whole round.
  await page.waitForSelector('#progress-bar:not([hidden])');
  assert.match(await page.$eval('#progress', (p) => p.textContent), /of 1001 songs done, \d+ failed/);
  await waitIdle(page, 300000);
  await page.waitForSelector('#zip');
  const pageMs = Date.now() - started;
  // Where the page's time went, from its own marks.
  const phases = await page.evaluate(() => {
    const marks = performance.getEntriesByType('mark').filter((m) => m.name.startsWith('kelvo:'));
    const from = marks.find((m) => m.name === 'kelvo:drop')?.startTime ?? 0;
    return marks.map((m) => `${m.name.slice(6)} ${Math.round(m.startTime - from)}`).join(', ');
  });

  const out = freshDir(work, 'out-');
  const nativeStarted = Date.now();
  spawnSync(program, ['--batch', '--jobs=8', `--out-dir=${out}`, tree]);
  const nativeMs = Date.now() - nativeStarted;
  t.diagnostic(`1,001 songs: the page ${pageMs} ms from the drop to the zip, --batch --jobs=8 ${nativeMs} ms (${(pageMs / nativeMs).toFixed(1)}x); the page's marks in ms from the drop: ${phases}`);

  const rows = await page.$$eval('tbody.song', (lis) => lis.map((li) => [li.dataset.song, li.dataset.result, !!li.querySelector('a.download'), !!li.querySelector('.body')]));
  assert.equal(rows.length, 1001);
  assert.equal(rows.filter((r) => r[1] === 'failed').length, 1);
  assert.equal(rows.filter((r) => r[1] !== 'failed' && r[2]).length, 1000, 'a download link on every converted row');
  assert.equal(rows.filter((r) => r[1] !== 'failed' && r[3]).length, 0, 'no details built for converted rows');

  const written = execFileSync('find', ['.', '-type', 'f'], { cwd: out, encoding: 'utf8' }).split('\n').filter(Boolean).map((f) => f.slice(2)).sort();
  assert.equal(written.length, 1000);
  const zip = unzipSync(await download(page, '#zip', downloads));
  assert.deepEqual(Object.keys(zip).sort(), written);
  for (const f of written) assert.ok(Buffer.from(zip[f]).equals(readFileSync(join(out, f))), f);

  await page.select('#filter', 'failed');
  const visible = await page.$$eval('tbody.song', (lis) => lis.filter((li) => li.offsetParent !== null).map((li) => li.dataset.song));
  assert.deepEqual(visible, ['disk0/TEXT.ZMD']);
  await page.close();
});

test('offline and installable: after the first visit the page reloads, converts and renders a WAV file with its server gone', async (t) => {
  const own = await serveSite(siteDir);
  t.after(() => own.close());
  const { page } = await newPage({ url: own.url });
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
  });
  const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
  assert.equal(manifest.display, 'standalone');
  assert.deepEqual(manifest.icons.map((i) => i.sizes), ['192x192', '512x512']);
  // Chromium's own check that the site can be installed as an app.
  const session = await page.createCDPSession();
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  await session.detach();

  // A WAV file rendered before: the SoundFont fetched for it is kept too.
  await dropFiles(page, [example, exampleSig]);
  await waitIdle(page);
  await page.click('tbody.song[data-song="song.zmd"] button.wav');
  await page.waitForSelector('tbody.song[data-song="song.zmd"] a.wav', { timeout: 120000 });

  await own.close();
  await page.reload();
  await page.waitForSelector('html[data-ready=true]');
  assert.equal(await page.$eval('#no-offline', (e) => e.hidden), true);
  await dropFiles(page, [example, exampleSig]);
  await waitIdle(page);
  await page.click('tbody.song[data-song="song.zmd"] button.wav');
  await page.waitForSelector('tbody.song[data-song="song.zmd"] a.wav', { timeout: 120000 });
  const shown = await songState(page, 'song.zmd');
  assert.equal(shown.result, 'converted');
  const native = await runNative(program, work, example, [exampleSig]);
  const midi = await page.$eval('tbody.song a.download', async (a) => {
    // Focused, as before any use: the link gets its file.
    a.focus();
    return [...new Uint8Array(await (await fetch(a.href)).arrayBuffer())];
  });
  assert.deepEqual(Buffer.from(midi), native.midi);
  await page.close();
});

// The samples of a 16-bit stereo WAV file as [left, right] pairs' mean
// square over [from, to) seconds.
function wavFacts(bytes) {
  const b = Buffer.from(bytes);
  assert.equal(b.toString('ascii', 0, 4), 'RIFF');
  assert.equal(b.toString('ascii', 8, 12), 'WAVE');
  const fmt = b.indexOf('fmt ', 12, 'ascii');
  const format = { tag: b.readUInt16LE(fmt + 8), channels: b.readUInt16LE(fmt + 10), rate: b.readUInt32LE(fmt + 12), bits: b.readUInt16LE(fmt + 22) };
  const data = b.indexOf('data', fmt, 'ascii');
  const size = b.readUInt32LE(data + 4);
  const samples = new Int16Array(b.buffer.slice(b.byteOffset + data + 8, b.byteOffset + data + 8 + size));
  const frames = samples.length / 2;
  const rms = (from, to) => {
    let sum = 0;
    const a = Math.floor(from * format.rate) * 2;
    const z = Math.min(samples.length, Math.floor(to * format.rate) * 2);
    for (let i = a; i < z; ++i) sum += (samples[i] / 32768) ** 2;
    return Math.sqrt(sum / Math.max(1, z - a));
  };
  return { format, seconds: frames / format.rate, rms };
}

test('WAV: the example song rendered with the SoundFont, 44.1 kHz stereo 16-bit, as long as the song and its release, quiet in its rest', async () => {
  const { page, requests } = await newPage({ languages: ['en'] });
  assert.match(await page.$eval('#soundfont', (e) => e.textContent), /SoundFont TimGM6mb\.sf2/);
  await dropFiles(page, [example, exampleSig]);
  await waitIdle(page);
  // The SoundFont is fetched only when it is first needed.
  assert.equal(requests.filter((u) => u.endsWith('.sf2')).length, 0);
  await page.click('tbody.song[data-song="song.zmd"] button.wav');
  // The page answers while the song renders.
  await page.waitForSelector('tbody.song[data-song="song.zmd"] .wav-progress');
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  await page.waitForSelector('tbody.song[data-song="song.zmd"] a.wav', { timeout: 120000 });
  assert.equal(await page.$eval('tbody.song[data-song="song.zmd"] a.wav', (a) => a.getAttribute('download')), 'song.wav');
  const bytes = await page.$eval('tbody.song[data-song="song.zmd"] a.wav', async (a) => {
    // Focused, as before any use: the link gets its file.
    a.focus();
    return [...new Uint8Array(await (await fetch(a.href)).arrayBuffer())];
  });
  const wav = wavFacts(Uint8Array.from(bytes));
  assert.deepEqual(wav.format, { tag: 1, channels: 2, rate: 44100, bits: 16 });
  // The song lasts 44.74 s to its last event; then its last notes' release.
  assert.ok(wav.seconds > 44.74 && wav.seconds < 44.74 + 4.2, `${wav.seconds} s`);
  const whole = wav.rms(0, wav.seconds);
  assert.ok(whole > 0.01, `sounding: ${whole}`);
  // The song rests for its first half second.
  assert.ok(wav.rms(0.02, 0.45) < whole / 100, `the rest: ${wav.rms(0.02, 0.45)} against ${whole}`);
  assert.equal(requests.filter((u) => u.endsWith('.sf2')).length, 1);
  await page.close();
});

test('a SoundFont dropped is used for the rest of the visit; a site built without one says so', async (t) => {
  const { page, requests } = await newPage({ languages: ['en'] });
  const mine = join(freshDir(work, 'font-'), 'Mine.sf2');
  copyFileSync('/usr/share/sounds/sf2/TimGM6mb.sf2', mine);
  await dropFiles(page, [example, exampleSig, mine]);
  await waitIdle(page);
  assert.equal(await page.$eval('#soundfont', (e) => e.textContent), 'Songs play and WAV files are rendered with your SoundFont Mine.sf2.');
  assert.equal(await page.$eval('#ignored-box', (e) => e.hidden), true);
  await page.click('tbody.song[data-song="song.zmd"] button.wav');
  await page.waitForSelector('tbody.song[data-song="song.zmd"] a.wav', { timeout: 120000 });
  assert.equal(requests.filter((u) => u.endsWith('.sf2')).length, 0, 'the site\'s SoundFont is not fetched');
  await page.close();

  const bare = freshDir(work, 'bare-site-');
  execFileSync('node', ['build.mjs'], {
    cwd: join(root, 'web'),
    env: { ...process.env, KELVO_WASM_DIR: resolve(process.env.KELVO_WASM_DIR ?? join(root, 'build-web/wasm')), KELVO_SITE_DIR: bare, KELVO_SOUNDFONT: join(bare, 'none.sf2') },
    stdio: 'ignore',
  });
  assert.equal(readdirSync(bare).some((f) => /\.sf2$|soundfont\.json/.test(f)), false);
  const own = await serveSite(bare);
  t.after(() => own.close());
  const plain = await newPage({ url: own.url, languages: ['en'] });
  assert.match(await plain.page.$eval('#soundfont', (e) => e.textContent), /^No SoundFont/);
  await plain.page.close();
});

function clear(dir) {
  for (const f of readdirSync(dir)) rmSync(join(dir, f), { force: true });
}

test('thirty songs picked at once: all converted, the zip holds the program\'s thirty files', async () => {
  const { page, downloads } = await newPage();
  const dir = join(work, 'songs');
  const all = songFiles(dir);
  const zmds = all.filter((f) => f.endsWith('.ZMD'));
  assert.equal(zmds.length, 30);
  await pickFiles(page, all);
  await waitIdle(page, 120000);
  const results = await page.$$eval('tbody.song', (lis) => lis.map((li) => [li.dataset.song, li.dataset.result]));
  assert.equal(results.length, 30);
  for (const [name, result] of results) assert.notEqual(result, 'failed', name);
  assert.equal(await page.$eval('#ignored-box', (e) => e.hidden), true);

  // The zip's link gets its file when it is used, however it is activated.
  const zip = unzipSync(await download(page, '#zip', downloads, { byScript: true }));
  const others = all.filter((f) => !f.endsWith('.ZMD'));
  assert.equal(Object.keys(zip).length, 30);
  for (const song of zmds) {
    const native = await runNative(program, work, song, others);
    const name = song.slice(dir.length + 1).replace(/\.ZMD$/, '.MID');
    assert.equal(native.status, 0, name);
    assert.deepEqual(Buffer.from(zip[name] ?? []), native.midi, name);
  }
  await page.close();
});

test('a text file, an empty file and a song without its MDD file fail alone, without downloads; a warning is told apart', async () => {
  const { page, downloads } = await newPage();
  const bad = ['TEXT.ZMD', 'EMPTY.ZMD', 'NOMDD.ZMD', 'CUT.ZMD'].map((f) => join(work, 'bad', f));
  const warned = join(work, 'WARNED.ZMD');
  await dropFiles(page, [bad[0], example, bad[1], exampleSig, bad[2], join(work, 'notes.txt'), bad[3], warned]);
  await waitIdle(page);
  for (const song of bad) {
    const name = song.slice(song.lastIndexOf('/') + 1);
    const native = await runNative(program, work, song, [], english);
    assert.notEqual(native.status, 0, name);
    const shown = await songState(page, name);
    assert.equal(shown.result, 'failed', name);
    assert.equal(shown.download, null, name);
    assert.equal(shown.messages, utf8.decode(native.messages), name);
  }
  const good = await songState(page, 'song.zmd');
  assert.equal(good.result, 'converted');
  const withWarning = await songState(page, 'WARNED.ZMD');
  const warnedNative = await runNative(program, work, warned, [], english);
  assert.equal(warnedNative.status, 0);
  assert.equal(withWarning.result, 'warnings');
  assert.equal(withWarning.messages, utf8.decode(warnedNative.messages));
  assert.match(withWarning.messages, /Warning:/);

  const zip = unzipSync(await download(page, '#zip', downloads));
  const native = await runNative(program, work, example, [exampleSig]);
  assert.deepEqual(Object.keys(zip).sort(), ['WARNED.MID', 'song.MID']);
  assert.deepEqual(Buffer.from(zip['song.MID']), native.midi);
  assert.deepEqual(Buffer.from(zip['WARNED.MID']), warnedNative.midi);
  assert.deepEqual(await page.$$eval('#ignored li', (lis) => lis.map((li) => li.textContent)), ['notes.txt']);
  await page.close();
});

// The column of the play-position line in the canvas, or -1.
async function positionColumn(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('roll');
    const row = canvas.getContext('2d').getImageData(0, 0, canvas.width, 1).data;
    for (let x = 0; x < canvas.width; ++x) {
      if (row[4 * x] === 255 && row[4 * x + 1] === 255 && row[4 * x + 2] === 255) return x;
    }
    return -1;
  });
}

const seconds = (page) => page.$eval('#position', (o) => Number(o.dataset.seconds));

test('playback starts, the position line moves, pause holds it, a click seeks, zoom and keys move the view', async () => {
  const { page, errors } = await newPage();
  await dropFiles(page, [example, exampleSig]);
  await waitIdle(page);
  // "Show and play" does both, with the roll in view and focused.
  await showSong(page, 'song.zmd');
  const start = await positionColumn(page);
  assert.equal(await page.$eval('#play', (b) => b.textContent), 'Pause');
  assert.equal(await page.$eval('#play', (b) => b.hasAttribute('aria-pressed')), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'roll');
  assert.ok(await page.$eval('#roll', (c) => { const r = c.getBoundingClientRect(); return r.top >= 0 && r.bottom <= window.innerHeight; }), 'the roll is in view');
  await page.waitForFunction(() => Number(document.getElementById('position').dataset.seconds) > 1, { timeout: 10000 });
  // It plays with the SoundFont, fetched for it.
  assert.equal(await page.$eval('html', (h) => h.dataset.synth), 'soundfont');
  const moved = await positionColumn(page);
  assert.ok(moved > start, `the line moved from ${start} to ${moved}`);

  await page.click('#play');
  const held = await seconds(page);
  await new Promise((r) => setTimeout(r, 400));
  assert.equal(await seconds(page), held);

  // A click at the canvas's middle seeks to the middle of the song (the
  // whole song is in view).
  const box = await (await page.$('#roll')).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const sought = await seconds(page);
  assert.ok(Math.abs(sought - 44.7375 / 2) < 0.5, `sought to ${sought}`);

  // A seek while playing plays on from the new place.
  await page.click('#play');
  await page.mouse.click(box.x + box.width / 4, box.y + box.height / 2);
  const quarter = 44.7375 / 4;
  await page.waitForFunction((from) => Number(document.getElementById('position').dataset.seconds) > from + 0.5, { timeout: 10000 }, quarter);
  assert.ok((await seconds(page)) < quarter + 5, 'playing on from the quarter');
  await page.click('#play');

  // Zoomed in four times about the play position the line stays where it
  // was, the notes are drawn anew; the arrow keys scroll.
  const picture = () => page.$eval('#roll', (c) => c.toDataURL());
  const wide = await picture();
  const line = await positionColumn(page);
  await page.click('#zoom-in');
  await page.click('#zoom-in');
  const zoomed = await positionColumn(page);
  assert.ok(Math.abs(zoomed - line) <= 1, `the line stays at ${line} (now ${zoomed})`);
  assert.notEqual(await picture(), wide);
  const scroll = () => page.$eval('#scroll', (r) => Number(r.value));
  const before = await scroll();
  await page.focus('#roll');
  await page.keyboard.press('ArrowRight');
  assert.ok((await scroll()) > before, 'the arrow key scrolled the roll');
  assert.ok((await positionColumn(page)) < zoomed, 'the line moved left as the roll scrolled right');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a song that takes a second to convert leaves the page answering input', async (t) => {
  const { page } = await newPage();
  await dropFiles(page, [join(work, 'slow', 'SLOW.ZMD')]);
  await page.waitForSelector('tbody.song[data-result=converting]');
  const started = Date.now();
  const answers = [];
  let focusMoved = false;
  await page.focus('#loops');
  while (await page.$('tbody.song[data-result=converting]')) {
    const asked = Date.now();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    answers.push(Date.now() - asked);
    await page.keyboard.press('Tab');
    focusMoved ||= await page.evaluate(() => document.activeElement?.id !== 'loops');
    await new Promise((r) => setTimeout(r, 30));
  }
  const took = Date.now() - started;
  t.diagnostic(`converting for ${took} ms; ${answers.length} answers, the slowest in ${Math.max(...answers)} ms`);
  // About a second here, less on a quiet fast machine: the bound only makes
  // sure the probes above ran during a long conversion.
  assert.ok(took > 600, `the conversion took ${took} ms`);
  assert.ok(answers.length >= 5, `${answers.length} answers while converting`);
  assert.ok(Math.max(...answers) < 250, `slowest answer ${Math.max(...answers)} ms`);
  assert.ok(focusMoved, 'the keyboard moved the focus while converting');
  await waitIdle(page, 120000);
  const slow = await songState(page, 'SLOW.ZMD');
  assert.notEqual(slow.result, 'failed');
  // Fourteen hours long: shown with hours, downloaded, neither drawn nor rendered.
  assert.equal(slow.length, '14:06:41');
  assert.ok(slow.download);
  assert.equal(await page.$eval('tbody.song[data-song="SLOW.ZMD"]', (s) => s.querySelector('button.wav, button.show')), null);
  await page.close();
});

test('a song\'s set-up exclusive messages reach the SoundFont synthesiser, from the start and after a seek', async () => {
  // SONG02 sends its MDD file's messages before its first note: here the
  // GS reset of the example song, then a text for the sound module's
  // display, which the synthesiser tells of when it takes it in.
  const dir = freshDir(work, 'setup-');
  copyFileSync(join(work, 'songs', 'SONG02.ZMD'), join(dir, 'SONG02.ZMD'));
  const address = [0x10, 0x00, 0x00, ...Buffer.from('kelvo')];
  const sum = address.reduce((a, b) => a + b, 0);
  const display = [0xf0, 0x41, 0x10, 0x45, 0x12, ...address, (128 - (sum % 128)) % 128, 0xf7];
  const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0').toUpperCase()).join(' ');
  writeFileSync(join(dir, 'SETUP02.MDD'), `F0 41 10 42 12 40 00 7F 00 41 F7\r\n${hex(display)}\r\n`);
  const native = await runNative(program, work, join(dir, 'SONG02.ZMD'), [join(dir, 'SETUP02.MDD')]);
  assert.equal(native.status, 0);
  assert.ok(hex([...native.midi]).includes(hex(display.slice(1))), 'the MIDI file holds the display message');

  const { page } = await newPage();
  const bundle = await build({
    entryPoints: [join(root, 'web/src/soundfont-player.js')], bundle: true, format: 'iife', globalName: 'kelvoFontPlayer', write: false,
  });
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const taken = await page.evaluate(async (midi) => {
    const { file } = await (await fetch('soundfont.json')).json();
    const font = { name: file, bytes: new Uint8Array(await (await fetch(file)).arrayBuffer()) };
    const displayed = [];
    let fellBack = false;
    const fallback = { load() {}, pause() {}, position: () => 0, playing: false, play: async () => { fellBack = true; }, seek: async () => {} };
    const player = kelvoFontPlayer.createSoundFontPlayer({
      fallback,
      getSoundFont: async () => font,
      processorUrl: new URL('spessasynth_processor.min.js', document.baseURI).href,
      onReady: (name, synth) => synth.eventHandler.addEvent('displayMessage', 'test', (m) => displayed.push([...m])),
    });
    const heard = async (count) => {
      for (let waited = 0; displayed.length < count && !fellBack && waited < 10000; waited += 20) await new Promise((r) => setTimeout(r, 20));
      return displayed.length;
    };
    player.load({ plan: null, midi: Uint8Array.from(midi), duration: 4 });
    await player.play();
    const fromStart = await heard(1);
    // A seek past the set-up plays the song's set-up again.
    await player.seek(2);
    const afterSeek = await heard(2);
    player.pause();
    return { fellBack, fromStart, afterSeek, displayed };
  }, [...native.midi]);
  assert.equal(taken.fellBack, false, 'the SoundFont synthesiser started');
  assert.equal(taken.fromStart, 1);
  assert.equal(taken.afterSeek, 2);
  for (const m of taken.displayed) assert.equal(hex(m.filter((b) => b !== 0xf0 && b !== 0xf7)), hex(display.slice(1, -1)));
  await page.close();
});

test('the synthesiser sounds every program family, the drums and a bent note', async () => {
  const { page } = await newPage();
  const bundle = await build({
    entryPoints: [join(root, 'web/src/synth.js')], bundle: true, format: 'iife', globalName: 'kelvoSynth', write: false,
  });
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const loudness = await page.evaluate(async () => {
    // Each voice alone, rendered offline: the root mean square of a second.
    async function render(voice, cents = 0) {
      const ctx = new OfflineAudioContext(1, 22050, 22050);
      const synth = kelvoSynth.createSynth(ctx);
      synth.setGain(voice.channel, 0.8, 0);
      synth.setBend(voice.channel, cents, 0);
      synth.play(voice, 0.05, 0.4);
      const data = (await ctx.startRendering()).getChannelData(0);
      return Math.sqrt(data.reduce((sum, x) => sum + x * x, 0) / data.length);
    }
    const out = {};
    for (let program = 0; program < 128; program += 8) {
      out[`program ${program}`] = await render({ midi: 60, velocity: 0.8, channel: 1, program, drum: false });
    }
    for (const midi of [36, 38, 42, 45, 49]) out[`drum ${midi}`] = await render({ midi, velocity: 0.8, channel: 10, drum: true });
    out.bent = await render({ midi: 60, velocity: 0.8, channel: 1, program: 0, drum: false }, 200);
    out.silent = await render({ midi: 60, velocity: 0, channel: 1, program: 0, drum: false });
    return out;
  });
  const { silent, ...sounding } = loudness;
  assert.equal(silent, 0);
  for (const [what, rms] of Object.entries(sounding)) assert.ok(rms > 0.003, `${what}: ${rms}`);
  await page.close();
});

test('every control has a name and the keyboard reaches each one in turn', async () => {
  const { page } = await newPage();
  // With nothing to act on, the roll's controls and Clear cannot be pressed.
  for (const id of ['clear', 'play', 'zoom-in', 'zoom-out', 'scroll']) {
    assert.equal(await page.$eval(`#${id}`, (e) => e.disabled), true, id);
  }
  await dropFiles(page, [example, exampleSig]);
  await waitIdle(page);
  const snapshot = await page.accessibility.snapshot();
  const controls = [];
  (function walk(node) {
    if (['button', 'checkbox', 'combobox', 'link', 'slider', 'spinbutton', 'textbox'].includes(node.role)) controls.push(node);
    for (const child of node.children ?? []) walk(child);
  })(snapshot);
  assert.ok(controls.length > 20, `${controls.length} controls`);
  for (const c of controls) assert.ok(c.name.trim() !== '', `a ${c.role} without a name`);

  // Tab from the top visits every enabled control and the roll.
  const wanted = await page.$$eval('a[href], button:not([disabled]):not([hidden]), input:not([disabled]):not([hidden]), select, summary, [tabindex="0"]', (els) => els.length);
  const seen = new Set();
  for (let i = 0; i < wanted + 5; ++i) {
    await page.keyboard.press('Tab');
    seen.add(await page.evaluate(() => {
      const e = document.activeElement;
      return `${e.tagName}#${e.id}.${e.className}:${e.textContent.slice(0, 30)}`;
    }));
  }
  assert.ok(seen.size >= wanted, `${seen.size} of ${wanted} focusable elements reached`);
  assert.ok([...seen].some((s) => s.startsWith('CANVAS#roll')), 'the roll is reached');
  await page.close();
});
