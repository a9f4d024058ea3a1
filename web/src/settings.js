// The conversion settings: the program's switches with their defaults and
// limits, and how a set of values becomes the switches handed to the
// converter. Only values that differ from the defaults are passed.

const INT32_MAX = 2147483647;

// kind 'number': a required value; 'flag': a switch without value;
// 'optional': off, on without a number, or on with a number.
export const SETTINGS = [
  { id: 'loops', letter: 'L', kind: 'number', def: 2, min: 0, max: INT32_MAX },
  { id: 'fadeSpeed', letter: 'F', kind: 'number', def: 10, min: 0, max: 127 },
  { id: 'fadeDelay', letter: 'D', kind: 'number', def: 0, min: 0, max: INT32_MAX },
  { id: 'bendInterval', letter: 'B', kind: 'number', def: 1, min: 1, max: 127 },
  { id: 'exclusiveWait', letter: 'X', kind: 'number', def: 0, min: 0, max: 127 },
  { id: 'fitLoops', letter: 'J', kind: 'flag' },
  { id: 'fmTracks', letter: 'M', kind: 'flag' },
  { id: 'release', letter: 'R', kind: 'optional', min: 0, max: 127 },
  { id: 'initEvents', letter: 'I', kind: 'optional', min: 0, max: 127 },
  { id: 'roundTempo', letter: 'U', kind: 'flag' },
  { id: 'timerA', letter: 'A', kind: 'flag' },
  { id: 'statusBytes', letter: 'S', kind: 'flag' },
];

// Values: numbers for 'number'; booleans for 'flag'; for 'optional'
// { on: boolean, value: '' | number }; plus metaTextUtf8.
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

// The settings whose values the program would refuse.
export function invalidSettings(values) {
  const bad = [];
  for (const s of SETTINGS) {
    const v = values[s.id];
    if (s.kind === 'number' && !inRange(s, v)) bad.push(s.id);
    if (s.kind === 'optional' && v.on && v.value !== '' && !inRange(s, v.value)) bad.push(s.id);
  }
  return bad;
}

export function toSwitches(values) {
  const out = [];
  for (const s of SETTINGS) {
    const v = values[s.id];
    if (s.kind === 'number' && v !== s.def) out.push(`-${s.letter}${v}`);
    else if (s.kind === 'flag' && v) out.push(`-${s.letter}`);
    else if (s.kind === 'optional' && v.on) out.push(`-${s.letter}${v.value}`);
  }
  return out;
}

// A form field's text as a setting's number: digits only, else NaN.
export function parseCount(text) {
  const t = String(text).trim();
  return /^\d+$/.test(t) ? Number(t) : NaN;
}
