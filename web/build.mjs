// Bundles the page into a static site:
//   KELVO_WASM_DIR  the folder holding kelvo.js and kelvo.wasm
//   KELVO_SITE_DIR  where the site is written (made afresh)
// The site is index.html, style.css, app.js (the page), its two workers
// (converter-worker.js, facts-worker.js) and the module; it loads nothing from anywhere else.
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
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

for (const f of ['index.html', 'style.css']) copyFileSync(join(here, f), join(siteDir, f));
for (const f of ['kelvo.js', 'kelvo.wasm']) copyFileSync(join(wasmDir, f), join(siteDir, f));
console.log(`build.mjs: the site is in ${siteDir}`);
