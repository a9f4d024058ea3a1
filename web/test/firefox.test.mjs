// The page in headless Firefox, when it is installed (Debian's firefox-esr;
// KELVO_FIREFOX names another): a song dropped, converted to the native
// program's bytes, its facts shown and its piano roll drawn. Chromium's
// tests (page.test.mjs) cover the rest.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { TRACK_COLOURS } from '../src/piano-roll.js';
import { runNative } from './support/native.mjs';
import { dropFiles, freshDir, showSong, songState, waitIdle } from './support/page.mjs';
import { serveSite } from './support/server.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const siteDir = resolve(process.env.KELVO_SITE_DIR ?? join(root, 'build-web/site'));
const nativeDir = resolve(process.env.KELVO_NATIVE_DIR ?? join(root, 'build'));
const firefox = process.env.KELVO_FIREFOX ?? '/usr/bin/firefox-esr';
const example = join(root, 'examples/song.zmd');
const exampleSig = join(root, 'examples/song.sig');

const skip = existsSync(firefox) ? false : `no Firefox at ${firefox}`;
let site;
let browser;
let work;

before(async () => {
  if (skip) return;
  work = freshDir(tmpdir(), 'kelvo-firefox-');
  site = await serveSite(siteDir);
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true });
});

after(async () => {
  await browser?.close();
  await site?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('Firefox: the example song converts to the program\'s bytes and is drawn', { skip }, async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url);
  await page.waitForSelector('html[data-ready=true]');
  await dropFiles(page, [example, exampleSig]);
  await waitIdle(page);
  const shown = await songState(page, 'song.zmd');
  assert.equal(shown.result, 'converted');
  assert.equal(shown.title, 'kelvo example song');
  // The link's own bytes, as the browser would save them.
  const midi = await page.$eval('tbody.song a.download', async (a) => {
    // Focused, as before any use: the link gets its file.
    a.focus();
    return [...new Uint8Array(await (await fetch(a.href)).arrayBuffer())];
  });
  const native = await runNative(join(nativeDir, 'kelvo'), work, example, [exampleSig]);
  assert.deepEqual(Buffer.from(midi), native.midi);

  await showSong(page, 'song.zmd');
  const drawn = await page.evaluate((rgb) => {
    const canvas = document.getElementById('roll');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] === rgb[0] && data[i + 1] === rgb[1] && data[i + 2] === rgb[2]) n += 1;
    return n;
  }, [1, 3, 5].map((i) => parseInt(TRACK_COLOURS[0].slice(i, i + 2), 16)));
  assert.ok(drawn > 200, `${drawn} pixels of the first track's colour`);
  assert.deepEqual(errors, []);
  await page.close();
});
