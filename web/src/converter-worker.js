// The Web Worker that converts: it loads the WebAssembly converter (kelvo.js
// and kelvo.wasm, which must lie beside this file in the site) once, then
// answers each message { id, request } with { id, result } or
// { id, error } in the order the requests came. The request and result are
// those of converter.js.
//
// convertWith is exported for tests that load the module themselves.

const encoder = new TextEncoder();
const utf8 = new TextDecoder();

// Copies bytes into the module's memory for one call, then frees them.
function withBytes(kelvo, bytes, call) {
  const size = bytes.length;
  const at = kelvo._malloc(Math.max(size, 1));
  if (at === 0) throw new Error('kelvo: the converter ran out of memory');
  try {
    kelvo.HEAPU8.set(bytes, at);
    return call(at, size);
  } finally {
    kelvo._free(at);
  }
}

function withText(kelvo, text, call) {
  return withBytes(kelvo, encoder.encode(text), call);
}

// A copy out of the module's memory. HEAPU8 is read anew: the memory may
// have grown during the conversion.
function copyOut(kelvo, at, size) {
  return kelvo.HEAPU8.slice(at, at + size);
}

function check(code) {
  if (code !== 0) throw new Error('kelvo: the converter ran out of memory');
}

// Converts one song with a loaded module (the default export of kelvo.js,
// resolved). `request` is converter.js's request after its switches were
// completed: { zmd, name, switches, files, lang }.
export function convertWith(kelvo, request) {
  const job = kelvo._kelvo_web_job_new();
  if (job === 0) throw new Error('kelvo: the converter ran out of memory');
  try {
    withText(kelvo, request.name, (name, nameSize) =>
      withBytes(kelvo, request.zmd, (zmd, zmdSize) =>
        check(kelvo._kelvo_web_set_song(job, name, nameSize, zmd, zmdSize))));
    for (const s of request.switches) {
      withText(kelvo, s, (at, size) => check(kelvo._kelvo_web_add_switch(job, at, size)));
    }
    for (const [fileName, bytes] of Object.entries(request.files ?? {})) {
      withText(kelvo, fileName, (name, nameSize) =>
        withBytes(kelvo, bytes, (at, size) => check(kelvo._kelvo_web_add_file(job, name, nameSize, at, size))));
    }
    const status = kelvo._kelvo_web_run(job, request.lang === 'en' ? 1 : 0);
    const midi = copyOut(kelvo, kelvo._kelvo_web_midi_data(job), kelvo._kelvo_web_midi_size(job));
    const messages = copyOut(kelvo, kelvo._kelvo_web_messages_data(job), kelvo._kelvo_web_messages_size(job));
    const text = utf8.decode(copyOut(kelvo, kelvo._kelvo_web_text_data(job), kelvo._kelvo_web_text_size(job)));
    const warnings = kelvo._kelvo_web_warning_count(job);
    return { status, midi, messages, text, warnings };
  } finally {
    kelvo._kelvo_web_job_free(job);
  }
}

// In a worker: load the module once, then convert request by request.
if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  const load = () => import(new URL('./kelvo.js', import.meta.url).href).then((m) => m.default());
  let loaded = load();
  self.onmessage = async (event) => {
    const { id, request } = event.data;
    try {
      const result = convertWith(await loaded, request);
      self.postMessage({ id, result }, [result.midi.buffer, result.messages.buffer]);
    } catch (e) {
      // A module that trapped may hold broken state: the next song gets a
      // fresh one.
      if (e instanceof WebAssembly.RuntimeError) loaded = load();
      self.postMessage({ id, error: String(e?.message ?? e) });
    }
  };
}
