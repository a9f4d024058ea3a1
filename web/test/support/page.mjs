// Driving the page: files dropped on the drop zone or given to the file
// picker, waiting for the conversions, and downloads through the browser.
import { existsSync, mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';

export async function openPage(browser, url, { downloads, languages } = {}) {
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (languages) {
    await page.evaluateOnNewDocument((langs) => {
      Object.defineProperty(navigator, 'languages', { get: () => langs });
      Object.defineProperty(navigator, 'language', { get: () => langs[0] });
    }, languages);
  }
  if (downloads) {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  }
  await page.goto(url);
  await page.waitForSelector('html[data-ready=true]');
  return { page, requests, errors };
}

// A real drop event on the drop zone, carrying the files.
export async function dropFiles(page, paths) {
  const files = paths.map((p) => ({ name: basename(p), bytes: readFileSync(p).toString('base64') }));
  await page.evaluate((files) => {
    const dt = new DataTransfer();
    for (const f of files) {
      const bytes = Uint8Array.from(atob(f.bytes), (c) => c.charCodeAt(0));
      dt.items.add(new File([bytes], f.name));
    }
    const zone = document.getElementById('drop-zone');
    zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
    zone.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, files);
}

// A real drop of files and folders from disk, as the browser's own drag
// and drop gives them (folders as entries to walk).
export async function dropPaths(page, paths) {
  const box = await (await page.$('#drop-zone')).boundingBox();
  const session = await page.createCDPSession();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await session.send('Input.dispatchDragEvent', { type, ...at, data });
  await session.detach();
}

export async function pickFiles(page, paths) {
  const input = await page.$('#file-input');
  await input.uploadFile(...paths);
}

// Every song converted and its facts read, the zip made.
export async function waitIdle(page, timeout = 60000) {
  await page.waitForFunction(
    () => document.documentElement.dataset.busy === 'false' && !document.querySelector('tbody.song[aria-busy=true]'),
    { timeout },
  );
}

// A song's row, with its details opened first.
export async function songState(page, name) {
  const row = `tbody.song[data-song="${name}"]`;
  await page.$eval(row, (song) => {
    const more = song.querySelector('button.more');
    if (more?.getAttribute('aria-expanded') === 'false') more.click();
  });
  return page.$eval(row, (li) => ({
    result: li.dataset.result,
    title: li.querySelector('[data-fact=title]')?.textContent ?? null,
    length: li.querySelector('[data-fact=length]')?.textContent ?? null,
    messages: li.querySelector('pre.messages')?.textContent ?? null,
    download: li.querySelector('a.download')?.getAttribute('download') ?? null,
    fmSkipped: li.querySelector('.fm-skipped') !== null,
    clashes: [...li.querySelectorAll('[data-clash]')].map((p) => p.dataset.clash),
    sideFiles: [...li.querySelectorAll('[data-fact=side-files] li')].map((f) => f.textContent),
    tracks: [...li.querySelectorAll('.body table tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)),
  }));
}

// The card's "Show and play", until the song is in the roll.
export async function showSong(page, key) {
  await page.click(`tbody.song[data-song="${key}"] button.show`);
  await page.waitForFunction((k) => document.documentElement.dataset.shown === k, {}, key);
}

// Clicks the link and waits for the browser to have saved the file.
// byScript: activated as a script or an assistive tool would, with no
// pointer or focus before.
export async function download(page, selector, dir, { byScript = false } = {}) {
  const name = await page.$eval(selector, (a) => a.getAttribute('download'));
  const before = new Set(readdirSync(dir));
  if (byScript) await page.$eval(selector, (a) => a.click());
  else await page.click(selector);
  const path = join(dir, name);
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const busy = readdirSync(dir).some((f) => f.endsWith('.crdownload') && !before.has(f));
    if (existsSync(path) && !busy) return readFileSync(path);
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${name} was not downloaded`);
}

export function freshDir(parent, prefix) {
  return mkdtempSync(join(parent, prefix));
}
