// The conversion settings: the fields of kelvo::Options the form sets, with
// the program's defaults and limits; how a set of form values becomes the
// options record handed to the converter, and which values are refused.

const INT32_MAX = 2147483647;

// kind 'number': a required value; 'flag': on or off; 'optional': off, on
// without a number, or on with a number. `option` is the field of
// kelvo::Options (for 'optional', the number's field); `letter` is the
// program's switch for the same setting, shown to the user only.
export const SETTINGS = [
  { id: 'loops', option: 'loop_count', letter: 'L', kind: 'number', def: 2, min: 0, max: INT32_MAX },
  { id: 'fadeSpeed', option: 'fade_speed', letter: 'F', kind: 'number', def: 10, min: 0, max: 127 },
  { id: 'fadeDelay', option: 'fade_delay', letter: 'D', kind: 'number', def: 0, min: 0, max: INT32_MAX },
  { id: 'bendInterval', option: 'bend_interval', letter: 'B', kind: 'number', def: 1, min: 1, max: 127 },
  { id: 'exclusiveWait', option: 'exclusive_wait', letter: 'X', kind: 'number', def: 0, min: 0, max: 127 },
  { id: 'fitLoops', option: 'fit_loops', letter: 'J', kind: 'flag' },
  { id: 'fmTracks', option: 'fm_tracks', letter: 'M', kind: 'flag' },
  { id: 'release', option: 'release_gate', letter: 'R', kind: 'optional', min: 0, max: 127 },
  { id: 'initEvents', option: 'init_interval', letter: 'I', kind: 'optional', min: 0, max: 127 },
  { id: 'roundTempo', option: 'round_tempo', letter: 'U', kind: 'flag' },
  { id: 'timerA', option: 'timer_a', letter: 'A', kind: 'flag' },
  // The switch clears running status: the form's box sets it.
  { id: 'statusBytes', option: 'running_status', letter: 'S', kind: 'flag', inverted: true },
];

// Values: numbers for 'number' (NaN for a field that holds no whole
// number); booleans for 'flag'; for 'optional' { on: boolean, value: '' |
// number }; plus metaTextUtf8.
export function defaultValues() {
  const v = { metaTextUtf8: false };
  for (const s of SETTINGS) {
    if (s.kind === 'number') v[s.id] = s.def;
    else if (s.kind === 'flag') v[s.id] = false;
    else v[s.id] = { on: false, value: '' };
  }
  return v;
}

function inRange(s, n) {
  return Number.isInteger(n) && n >= s.min && n <= s.max;
}

// The settings whose values the program would refuse, in the form's order.
export function invalidSettings(values) {
  const bad = [];
  for (const s of SETTINGS) {
    const v = values[s.id];
    if (s.kind === 'number' && !inRange(s, v)) bad.push(s);
    if (s.kind === 'optional' && v.on && v.value !== '' && !inRange(s, v.value)) bad.push(s);
  }
  return bad;
}

// The kelvo::Options fields for valid values (see invalidSettings), every
// field the form sets.
export function toOptions(values) {
  const o = {};
  for (const s of SETTINGS) {
    const v = values[s.id];
    if (s.kind === 'number') o[s.option] = v;
    else if (s.kind === 'flag') o[s.option] = s.inverted ? !v : v;
  }
  const { release, initEvents } = values;
  o.release = !release.on ? 'off' : release.value === '' ? 'omitKeyOffs' : 'cutGates';
  if (o.release === 'cutGates') o.release_gate = release.value;
  o.embed_init = initEvents.on;
  if (initEvents.on) o.init_interval = initEvents.value === '' ? 0 : initEvents.value;
  o.meta_text = values.metaTextUtf8 ? 'utf8' : 'cp932';
  return o;
}

// The program's command line for the same settings, to show beside the
// form: only what differs from the defaults.
export function commandLine(values) {
  const out = [];
  for (const s of SETTINGS) {
    const v = values[s.id];
    if (s.kind === 'number' && v !== s.def) out.push(`-${s.letter}${v}`);
    else if (s.kind === 'flag' && v) out.push(`-${s.letter}`);
    else if (s.kind === 'optional' && v.on) out.push(`-${s.letter}${v.value}`);
  }
  if (values.metaTextUtf8) out.push('--meta-text=utf-8');
  return out;
}

// A form field's text as a setting's number: digits only, else NaN.
export function parseCount(text) {
  const t = String(text).trim();
  return /^\d+$/.test(t) ? Number(t) : NaN;
}
