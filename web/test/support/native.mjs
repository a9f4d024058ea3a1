// The native program as a user runs it: the song and its files copied into
// a fresh folder, converted there without -o, the .MID read back.
import { execFile } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';

import { destinationName } from '../../src/file-matching.js';

// Throws, saying how to build it, unless `path` is there.
export function need(path, how) {
  if (!existsSync(path)) throw new Error(`${path} is missing: ${how}`);
}

// The native program the tests compare with, and the maker of their songs.
export function needNativeTools(nativeDir) {
  need(join(nativeDir, 'kelvo'), 'build the native program (cmake --build build)');
  need(join(nativeDir, 'make_songs'), 'build make_songs (cmake --build build --target make_songs)');
}

export function runNative(program, work, song, others = [], switches = []) {
  const dir = mkdtempSync(join(work, 'native-'));
  for (const f of [song, ...others]) copyFileSync(f, join(dir, basename(f)));
  const name = basename(song);
  return new Promise((done) => {
    execFile(program, [...switches, name], { cwd: dir, encoding: 'buffer', maxBuffer: 1 << 28 }, (error, stdout, stderr) => {
      const out = join(dir, destinationName(name));
      done({
        status: error ? error.code : 0,
        midi: existsSync(out) ? readFileSync(out) : null,
        messages: stderr,
      });
    });
  });
}
