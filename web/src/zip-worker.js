// The Web Worker that writes the zip of a round's MIDI files: fflate
// compresses files this small on the thread that asks, and on the page that
// held its layout of a thousand rows back. Each message { id, request:
// { entries: [{ name, bytes }] } } is answered with { id, result } (the
// zip file's bytes, downloads.js's zipFiles) or { id, error }.
import { zipFiles } from './downloads.js';

self.onmessage = (event) => {
  const { id, request } = event.data;
  try {
    const result = zipFiles(request.entries);
    self.postMessage({ id, result }, [result.buffer]);
  } catch (e) {
    self.postMessage({ id, error: String(e?.message ?? e) });
  }
};
