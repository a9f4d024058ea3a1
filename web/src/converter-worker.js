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

// The enumerations of kelvo::Options as the module takes them.
const RELEASE = { off: 0, omitKeyOffs: 1, cutGates: 2 };
const META_TEXT = { cp932: 0, utf8: 1 };

// An option's value as the module's number.
function optionValue(name, value) {
  if (name === 'release') return RELEASE[value];
  if (name === 'meta_text') return META_TEXT[value];
  if (typeof value === 'boolean') return value ? 1 : 0;
  return Number.isInteger(value) ? value : undefined;
}

// What the module gives when memory ran out before its JSON was written:
// the stream alone, read as the code page it is in.
function streamOnly(messages) {
  const text = new TextDecoder('shift_jis').decode(messages);
  return { records: [{ kind: 'note', text, offset: 0, size: messages.length }], tracks: [], title: '', lengthTicks: 0, lengthSeconds: 0, sideFiles: [] };
}

// Converts one song, once, with a loaded module (the default export of
// kelvo.js, resolved). `request` is converter.js's: { zmd, name, options,
// files, lang }.
export function convertWith(kelvo, request) {
  const job = kelvo._kelvo_web_job_new();
  if (job === 0) throw new Error('kelvo: the converter ran out of memory');
  try {
    withText(kelvo, request.name, (name, nameSize) =>
      withBytes(kelvo, request.zmd, (zmd, zmdSize) =>
        check(kelvo._kelvo_web_set_song(job, name, nameSize, zmd, zmdSize))));
    for (const [option, value] of Object.entries(request.options ?? {})) {
      const number = optionValue(option, value);
      const taken = number === undefined ? 1 : withText(kelvo, option, (at, size) => kelvo._kelvo_web_set_option(job, at, size, number));
      if (taken !== 0) throw new TypeError(`kelvo: no option ${option} = ${JSON.stringify(value)}`);
    }
    for (const [fileName, bytes] of Object.entries(request.files ?? {})) {
      withText(kelvo, fileName, (name, nameSize) =>
        withBytes(kelvo, bytes, (at, size) => check(kelvo._kelvo_web_add_file(job, name, nameSize, at, size))));
    }
    const status = kelvo._kelvo_web_run(job, request.lang === 'en' ? 1 : 0);
    const midi = copyOut(kelvo, kelvo._kelvo_web_midi_data(job), kelvo._kelvo_web_midi_size(job));
    const messages = copyOut(kelvo, kelvo._kelvo_web_messages_data(job), kelvo._kelvo_web_messages_size(job));
    const json = utf8.decode(copyOut(kelvo, kelvo._kelvo_web_facts_data(job), kelvo._kelvo_web_facts_size(job)));
    const facts = json ? JSON.parse(json) : streamOnly(messages);
    const text = facts.records.map((r) => r.text).join('');
    const warnings = facts.records.filter((r) => r.kind === 'warning').length;
    return { status, midi, messages, text, warnings, ...facts };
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
