// Binds the settings form to a settings record: fills it with the
// program's defaults and limits and reads it back on every change.
import { SETTINGS, commandLine, defaultValues, invalidSettings, parseCount, toOptions } from './settings.js';

// The state of the form: { values, options (kelvo::Options fields),
// commandLine (the program's switches, to show), invalid (the settings
// refused), valid }.
function stateOf(values, invalid) {
  const valid = invalid.length === 0;
  return {
    values: { ...values },
    options: valid ? toOptions(values) : null,
    commandLine: valid ? commandLine(values) : null,
    invalid,
    valid,
  };
}

export function bindSettingsForm(form, onChange) {
  const field = (id) => form.querySelector(`#${id}`);
  const values = defaultValues();

  for (const s of SETTINGS) {
    if (s.kind === 'number') {
      const input = field(s.id);
      Object.assign(input, { min: s.min, max: s.max, step: 1, value: s.def });
    } else if (s.kind === 'optional') {
      Object.assign(field(`${s.id}Value`), { min: s.min, max: s.max, step: 1, value: '' });
    }
  }

  function read() {
    for (const s of SETTINGS) {
      if (s.kind === 'number') values[s.id] = parseCount(field(s.id).value);
      else if (s.kind === 'flag') values[s.id] = field(s.id).checked;
      else {
        const on = field(s.id).checked;
        const text = field(`${s.id}Value`).value.trim();
        field(`${s.id}Value`).disabled = !on;
        values[s.id] = { on, value: text === '' ? '' : parseCount(text) };
      }
    }
    values.metaTextUtf8 = field('metaTextUtf8').checked;
    const bad = invalidSettings(values);
    for (const s of SETTINGS) {
      const input = s.kind === 'optional' ? field(`${s.id}Value`) : field(s.id);
      input.setAttribute('aria-invalid', String(bad.includes(s)));
    }
    return bad;
  }

  form.addEventListener('submit', (e) => e.preventDefault());
  form.addEventListener('change', () => onChange(stateOf(values, read())));
  read();
  return { current: () => stateOf(values, read()) };
}
