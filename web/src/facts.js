// The page's way to the facts worker. A MIDI file larger than MAX_FACTS_BYTES
// is not read: the page offers it for download without its piano roll.
export const MAX_FACTS_BYTES = 8 * 1024 * 1024;

export function createFactsReader(workerUrl) {
  const worker = new Worker(workerUrl, { type: 'module' });
  const pending = new Map();
  let next = 1;
  worker.onmessage = (event) => {
    const { id, facts, error } = event.data;
    const waiting = pending.get(id);
    pending.delete(id);
    if (error !== undefined) waiting?.reject(new Error(error));
    else waiting?.resolve(facts);
  };
  return {
    // Resolves to the facts, or to null for a file too large to read.
    read(midi) {
      if (midi.length > MAX_FACTS_BYTES) return Promise.resolve(null);
      const id = next++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        worker.postMessage({ id, midi });
      });
    },
  };
}
