// Bundles the page into a static site:
//   KELVO_WASM_DIR  the folder holding kelvo.js and kelvo.wasm
//   KELVO_SITE_DIR  where the site is written (made afresh)
// The site is index.html, style.css, app.js (the page), its workers
// (converter-worker.js, facts-worker.js, wav-worker.js, zip-worker.js), the
// module, and what makes it an app that works offline
// (manifest.webmanifest, its icons and service-worker.js); it loads nothing
// from anywhere else.
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const wasmDir = resolve(process.env.KELVO_WASM_DIR ?? join(here, '../build-web/wasm'));
const siteDir = resolve(process.env.KELVO_SITE_DIR ?? join(here, '../build-web/site'));

for (const f of ['kelvo.js', 'kelvo.wasm']) {
  if (!existsSync(join(wasmDir, f))) {
    console.error(`build.mjs: ${join(wasmDir, f)} is missing (set KELVO_WASM_DIR to the module's folder)`);
    process.exit(1);
  }
}

rmSync(siteDir, { recursive: true, force: true });
mkdirSync(siteDir, { recursive: true });

const common = { bundle: true, format: 'esm', minify: true, target: ['chrome110', 'firefox115', 'safari16'], logLevel: 'warning' };
await build({ ...common, entryPoints: [join(here, 'src/main.js')], outfile: join(siteDir, 'app.js') });
// The worker finds kelvo.js beside itself at run time.
await build({ ...common, entryPoints: [join(here, 'src/converter-worker.js')], outfile: join(siteDir, 'converter-worker.js') });
await build({ ...common, entryPoints: [join(here, 'src/facts-worker.js')], outfile: join(siteDir, 'facts-worker.js') });
await build({ ...common, entryPoints: [join(here, 'src/wav-worker.js')], outfile: join(siteDir, 'wav-worker.js') });
await build({ ...common, entryPoints: [join(here, 'src/zip-worker.js')], outfile: join(siteDir, 'zip-worker.js') });

for (const f of ['index.html', 'style.css', 'manifest.webmanifest']) copyFileSync(join(here, f), join(siteDir, f));
for (const f of ['kelvo.js', 'kelvo.wasm']) copyFileSync(join(wasmDir, f), join(siteDir, f));
// The SoundFont synthesiser's AudioWorklet, as its package ships it.
copyFileSync(join(here, 'node_modules/spessasynth_lib/dist/spessasynth_processor.min.js'), join(siteDir, 'spessasynth_processor.min.js'));
for (const size of [192, 512]) writeFileSync(join(siteDir, `icon-${size}.png`), iconPng(size));

// The General MIDI SoundFont the WAV files are rendered with, from Debian's
// timgm6mb-soundfont (GPL-2: its copyright file goes beside it), or the one
// KELVO_SOUNDFONT names (with KELVO_SOUNDFONT_COPYRIGHT); without one the
// site is built without, and renders only with a SoundFont the user gives.
const soundFont = process.env.KELVO_SOUNDFONT ?? '/usr/share/sounds/sf2/TimGM6mb.sf2';
const soundFontCopyright = process.env.KELVO_SOUNDFONT_COPYRIGHT ?? '/usr/share/doc/timgm6mb-soundfont/copyright';
if (existsSync(soundFont)) {
  const file = basename(soundFont);
  copyFileSync(soundFont, join(siteDir, file));
  const info = { file, name: file, licence: null };
  if (existsSync(soundFontCopyright)) {
    copyFileSync(soundFontCopyright, join(siteDir, `${file}.copyright.txt`));
    info.licence = `${file}.copyright.txt`;
  }
  writeFileSync(join(siteDir, 'soundfont.json'), JSON.stringify(info));
} else {
  console.log(`build.mjs: no SoundFont at ${soundFont}; the site is built without one`);
}

// The service worker knows every other file of the site and a digest of
// their bytes, so that a new build is a new cache.
// A SoundFont is fetched when it is first needed, and kept then.
const files = readdirSync(siteDir).filter((f) => !/\.(sf2|sf3|dls)$/i.test(f)).sort();
const digest = createHash('sha256');
for (const f of files) digest.update(f).update(readFileSync(join(siteDir, f)));
await build({
  ...common,
  entryPoints: [join(here, 'src/service-worker.js')],
  outfile: join(siteDir, 'service-worker.js'),
  define: {
    SITE_FILES: JSON.stringify(files.map((f) => (f === 'index.html' ? './' : f))),
    SITE_VERSION: JSON.stringify(digest.digest('hex').slice(0, 16)),
  },
});
console.log(`build.mjs: the site is in ${siteDir}`);

// The app's icon, size by size pixels: a piano roll's bars of three
// colours on the roll's dark ground, as a PNG (8-bit RGB, no filter).
function iconPng(size) {
  const ground = [0x16, 0x18, 0x1d];
  const bars = [
    { colour: [0xff, 0x6b, 0x6b], row: 0.25, from: 0.15, to: 0.55 },
    { colour: [0x4d, 0xab, 0xf7], row: 0.45, from: 0.35, to: 0.85 },
    { colour: [0x69, 0xdb, 0x7c], row: 0.65, from: 0.2, to: 0.7 },
  ];
  const raw = Buffer.alloc((size * 3 + 1) * size);
  for (let y = 0; y < size; ++y) {
    raw[y * (size * 3 + 1)] = 0;
    for (let x = 0; x < size; ++x) {
      const bar = bars.find((b) => y >= b.row * size && y < (b.row + 0.1) * size && x >= b.from * size && x < b.to * size);
      raw.set(bar ? bar.colour : ground, y * (size * 3 + 1) + 1 + x * 3);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(raw)),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}
