// The page's way to the converter. The conversion runs in a Web Worker
// (converter-worker.js, with kelvo.js and kelvo.wasm beside it in the
// site), so the page answers input while a long song converts.
//
//   import { createConverter } from './converter.js';
//   const conv = createConverter(workerUrl);  // the URL defaults to
//                                             // converter-worker.js beside this module
//   const result = await conv.convert({
//     zmd: Uint8Array,            // the whole ZMD file
//     name: 'SONG.ZMD',           // the source name, as the program's first argument
//     options: { loop_count: 3, fit_loops: true, release: 'cutGates', release_gate: 8,
//                meta_text: 'utf8', ... },
//                                 // fields of kelvo::Options by their names in
//                                 // kelvo.h; release is 'off', 'omitKeyOffs' or
//                                 // 'cutGates', meta_text 'cp932' or 'utf8'; the
//                                 // fields left out keep the program's defaults
//     files: { 'SONG.SIG': Uint8Array, 'X.MDD': Uint8Array },  // the other files
//     lang: 'en' | 'ja',          // the messages' language, default 'ja'
//   });
//   // result.status    the program's exit status (0: converted)
//   // result.midi      Uint8Array, the Standard MIDI File; empty unless status is 0
//   // result.messages  Uint8Array, the messages in code page 932, byte for byte
//   //                  what the program writes for the same settings
//   // result.records   [{ kind: 'progress'|'warning'|'error'|'note', text, offset, size }],
//   //                  the messages one by one, text in UTF-8
//   // result.text      string, the records' texts together
//   // result.warnings  number, how many records are warnings
//   // result.tracks    [{ kind: 'MIDI'|'FM'|'ADPCM', channel, converted, name, notes }],
//   //                  one per ZMD track, names in UTF-8
//   // result.title, result.lengthTicks, result.lengthSeconds (up to the last event)
//   // result.sideFiles [{ name, mdd, found }], the files the song looked for
//   conv.terminate();  // stops the worker; pending conversions are rejected
//
// The song asks for its signature file and MDD files by name ("SONG.sig",
// "X.MDD"); a name in `files` that differs only in ASCII letter case is
// taken, as the program finds files on disk. Conversions run one at a time
// in the order asked; convert() rejects when the worker fails (a new one
// takes the next songs) or for a request it cannot take (an option the
// record has not), never for a song that does not convert. zmd and the
// files are copied to the worker, so the caller may keep and reuse them.
import { createWorkerClient } from './worker-client.js';

export function createConverter(workerUrl = new URL('./converter-worker.js', import.meta.url)) {
  const client = createWorkerClient(workerUrl, 'converter');
  return {
    convert(request) {
      return client.call({
        zmd: request.zmd,
        name: request.name ?? 'song.zmd',
        options: request.options ?? {},
        files: request.files ?? {},
        lang: request.lang === 'en' ? 'en' : 'ja',
      });
    },
    terminate: () => client.terminate(),
  };
}

// Several converters, one worker each (started on their first song): a
// conversion goes to the one with the fewest songs in hand.
export function createConverterPool(size, workerUrl) {
  const lanes = Array.from({ length: size }, () => ({ converter: createConverter(workerUrl), busy: 0 }));
  return {
    size,
    async convert(request) {
      const lane = lanes.reduce((a, b) => (b.busy < a.busy ? b : a));
      lane.busy += 1;
      try {
        return await lane.converter.convert(request);
      } finally {
        lane.busy -= 1;
      }
    },
    terminate() {
      for (const lane of lanes) lane.converter.terminate();
    },
  };
}
