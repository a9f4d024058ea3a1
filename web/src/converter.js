// The page's way to the converter. The conversion runs in a Web Worker
// (converter-worker.js, with kelvo.js and kelvo.wasm beside it in the
// site), so the page answers input while a long song converts.
//
//   import { createConverter } from './converter.js';
//   const conv = createConverter(workerUrl);  // starts the worker; the URL
//                                             // defaults to converter-worker.js
//                                             // beside this module
//   const result = await conv.convert({
//     zmd: Uint8Array,            // the whole ZMD file
//     name: 'SONG.ZMD',           // the source name, as the program's first argument
//     switches: ['-l3', '-j'],    // as typed on the command line, one argument each;
//                                 // no --lang or --encoding (lang decides those)
//     files: { 'SONG.SIG': Uint8Array, 'X.MDD': Uint8Array },  // the other files
//     lang: 'en' | 'ja',          // the messages' language, default 'ja'
//     metaTextUtf8: false,        // true: the song's texts in the MIDI file in UTF-8
//   });
//   // result.status    the program's exit status (0: converted)
//   // result.midi      Uint8Array, the Standard MIDI File; empty unless status is 0
//   // result.messages  Uint8Array, the messages in code page 932, byte for byte
//   //                  what the program writes for ['--lang=' + lang, ...switches]
//   // result.text      string, the same messages readable (from UTF-8)
//   // result.warnings  number, how many of the messages are warnings
//   conv.terminate();  // stops the worker; pending conversions are rejected
//
// The song asks for its signature file and MDD files by name ("SONG.sig",
// "X.MDD"); a name in `files` that differs only in ASCII letter case is
// taken, as the program finds files on disk. Conversions run one at a time
// in the order asked; convert() rejects only when the worker fails (or for
// a request it cannot take), never for a song that does not convert.
// zmd and the files are copied to the worker, so the caller may keep and
// reuse them.

// The switches the request's own fields stand for.
export function switchesOf(request) {
  const switches = [...(request.switches ?? [])];
  for (const s of switches) {
    if (/^--(lang|encoding)(=|$)/.test(s)) {
      throw new TypeError(`kelvo: ${s} is chosen by the request's lang, not by a switch`);
    }
  }
  if (request.metaTextUtf8) switches.push('--meta-text=utf-8');
  return switches;
}

export function createConverter(workerUrl = new URL('./converter-worker.js', import.meta.url)) {
  const worker = new Worker(workerUrl, { type: 'module' });
  const pending = new Map();
  let next = 1;
  let failure = null;

  const rejectAll = (error) => {
    failure = error;
    for (const { reject } of pending.values()) reject(error);
    pending.clear();
  };

  worker.onmessage = (event) => {
    const { id, result, error } = event.data;
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (error !== undefined) waiting.reject(new Error(error));
    else waiting.resolve(result);
  };
  worker.onerror = (event) => {
    event.preventDefault?.();
    rejectAll(new Error(`kelvo: the converter's worker failed: ${event.message ?? 'could not load'}`));
  };

  return {
    convert(request) {
      if (failure) return Promise.reject(failure);
      let message;
      try {
        message = {
          zmd: request.zmd,
          name: request.name ?? 'song.zmd',
          switches: switchesOf(request),
          files: request.files ?? {},
          lang: request.lang === 'en' ? 'en' : 'ja',
        };
      } catch (e) {
        return Promise.reject(e);
      }
      const id = next++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        worker.postMessage({ id, request: message });
      });
    },
    terminate() {
      worker.terminate();
      rejectAll(new Error('kelvo: the converter was stopped'));
    },
  };
}
