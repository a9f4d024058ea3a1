// Renders WAV files off the page's main thread. Answers { id, request:
// { midi, soundFont: { key, bytes } } } with { id, progress } now and then
// and { id, result: wav bytes } or { id, error }. The sound bank is parsed
// once for each SoundFont it is given.
import * as core from 'spessasynth_core';
import { renderWav } from './render-wav.js';

let bank = { key: null, parsed: null };

self.onmessage = async (event) => {
  const { id, request } = event.data;
  try {
    const { midi, soundFont } = request;
    if (bank.key !== soundFont.key) {
      const bytes = soundFont.bytes;
      bank = { key: soundFont.key, parsed: core.SoundBankLoader.fromArrayBuffer(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)) };
    }
    const wav = await renderWav(core, midi, bank.parsed, (progress) => self.postMessage({ id, progress }));
    self.postMessage({ id, result: wav }, [wav.buffer]);
  } catch (e) {
    self.postMessage({ id, error: String(e?.message ?? e) });
  }
};
