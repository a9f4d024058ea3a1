import { test } from 'node:test';
import assert from 'node:assert/strict';

import { defaultValues, invalidSettings, parseCount, toSwitches } from '../src/settings.js';

const withValues = (changes) => ({ ...defaultValues(), ...changes });

test('the defaults give no switches; each change gives its switch', () => {
  const cases = [
    [{}, []],
    [{ loops: 3 }, ['-L3']],
    [{ loops: 0, fadeSpeed: 0 }, ['-L0', '-F0']],
    [{ fadeDelay: 96, bendInterval: 4, exclusiveWait: 127 }, ['-D96', '-B4', '-X127']],
    [{ fitLoops: true, fmTracks: true }, ['-J', '-M']],
    [{ release: { on: true, value: '' }, initEvents: { on: true, value: 5 } }, ['-R', '-I5']],
    [{ release: { on: false, value: 7 } }, []],
    [{ roundTempo: true, timerA: true, statusBytes: true }, ['-U', '-A', '-S']],
    [{ metaTextUtf8: true }, []], // handed over as its own request field
  ];
  for (const [changes, want] of cases) assert.deepEqual(toSwitches(withValues(changes)), want, JSON.stringify(changes));
});

test('values the program would refuse are marked', () => {
  const cases = [
    [{}, []],
    [{ loops: 2147483647, fadeDelay: 2147483647 }, []],
    [{ loops: 2147483648 }, ['loops']],
    [{ bendInterval: 0 }, ['bendInterval']],
    [{ fadeSpeed: 128, exclusiveWait: 128 }, ['fadeSpeed', 'exclusiveWait']],
    [{ fadeDelay: NaN }, ['fadeDelay']],
    [{ release: { on: true, value: 128 } }, ['release']],
    [{ initEvents: { on: false, value: 300 } }, []],
  ];
  for (const [changes, want] of cases) assert.deepEqual(invalidSettings(withValues(changes)), want, JSON.stringify(changes));
});

test('a count is digits only', () => {
  assert.equal(parseCount(' 42 '), 42);
  for (const bad of ['', '-1', '1.5', '1e3', 'x']) assert.ok(Number.isNaN(parseCount(bad)), bad);
});
