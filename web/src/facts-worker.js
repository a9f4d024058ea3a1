// Reads a converted song's facts (readSong) off the page's main thread: a
// long song's MIDI file holds millions of events.
import { readSong } from './song-facts.js';

self.onmessage = (event) => {
  const { id, midi } = event.data;
  try {
    self.postMessage({ id, facts: readSong(midi) });
  } catch (e) {
    self.postMessage({ id, error: String(e?.message ?? e) });
  }
};
