// The page's way to the facts worker, which reads a converted MIDI file for
// the piano roll and the player. A MIDI file larger than MAX_FACTS_BYTES is
// not read: the page offers it for download without its piano roll.
import { createWorkerClient } from './worker-client.js';

export const MAX_FACTS_BYTES = 8 * 1024 * 1024;

export function createFactsReader(workerUrl) {
  const client = createWorkerClient(workerUrl, 'MIDI reader');
  return {
    // Resolves to the song's events, or to null for a file too large to read.
    read(midi) {
      if (midi.length > MAX_FACTS_BYTES) return Promise.resolve(null);
      return client.call(midi);
    },
  };
}
