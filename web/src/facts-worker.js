// Reads a converted song's events (readSong) off the page's main thread: a
// long song's MIDI file holds millions of events. Answers { id, request }
// (the MIDI bytes) with { id, result } or { id, error }.
import { readSong } from './song-facts.js';

self.onmessage = (event) => {
  const { id, request } = event.data;
  try {
    self.postMessage({ id, result: readSong(request) });
  } catch (e) {
    self.postMessage({ id, error: String(e?.message ?? e) });
  }
};
