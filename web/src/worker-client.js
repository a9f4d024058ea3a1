// The one bridge to a module worker: calls become messages { id, request },
// replies { id, result } or { id, error } settle them, and { id, progress }
// goes to the call's onProgress. When the worker
// fails (it cannot load, throws outside a call, or a message cannot be
// read), every pending call is rejected with a message that says so and a
// new worker is started for the calls after them.
//
//   const client = createWorkerClient(url, 'converter');
//   const result = await client.call(request, [transferables], onProgress);
//   client.terminate();  // pending calls are rejected; later calls too
export function createWorkerClient(url, what) {
  const pending = new Map();
  let next = 1;
  let worker = null;
  let stopped = false;

  const rejectAll = (error) => {
    for (const { reject } of pending.values()) reject(error);
    pending.clear();
  };

  const fail = (detail) => {
    worker?.terminate();
    worker = null;
    rejectAll(new Error(`kelvo: the ${what} worker failed: ${detail}`));
  };

  function start() {
    const w = new Worker(url, { type: 'module' });
    w.onmessage = (event) => {
      const { id, result, error, progress } = event.data ?? {};
      const waiting = pending.get(id);
      if (!waiting) return;
      if (progress !== undefined) {
        waiting.onProgress?.(progress);
        return;
      }
      pending.delete(id);
      if (error !== undefined) waiting.reject(new Error(error));
      else waiting.resolve(result);
    };
    w.onerror = (event) => {
      event.preventDefault?.();
      fail(event.message || 'it could not be loaded');
    };
    w.onmessageerror = () => fail('a reply could not be read');
    return w;
  }

  return {
    call(request, transfer = [], onProgress = null) {
      if (stopped) return Promise.reject(new Error(`kelvo: the ${what} was stopped`));
      worker ??= start();
      const id = next++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject, onProgress });
        worker.postMessage({ id, request }, transfer);
      });
    },
    terminate() {
      stopped = true;
      worker?.terminate();
      worker = null;
      rejectAll(new Error(`kelvo: the ${what} was stopped`));
    },
  };
}
