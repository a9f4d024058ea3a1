import { test } from 'node:test';
import assert from 'node:assert/strict';

import { commandLine, defaultValues, invalidSettings, parseCount, toOptions } from '../src/settings.js';

const withValues = (changes) => ({ ...defaultValues(), ...changes });

// The options record for the defaults: every field the form sets, with the
// program's defaults.
const DEFAULT_OPTIONS = {
  loop_count: 2, fade_speed: 10, fade_delay: 0, bend_interval: 1, exclusive_wait: 0, fit_loops: false,
  fm_tracks: false, round_tempo: false, timer_a: false, running_status: true, release: 'off', embed_init: false,
  meta_text: 'cp932',
};

test('each change of the form gives its fields of the options record and its switch', () => {
  const cases = [
    [{}, {}, []],
    [{ loops: 3 }, { loop_count: 3 }, ['-L3']],
    [{ loops: 0, fadeSpeed: 0 }, { loop_count: 0, fade_speed: 0 }, ['-L0', '-F0']],
    [{ fadeDelay: 96, bendInterval: 4, exclusiveWait: 127 }, { fade_delay: 96, bend_interval: 4, exclusive_wait: 127 }, ['-D96', '-B4', '-X127']],
    [{ fitLoops: true, fmTracks: true }, { fit_loops: true, fm_tracks: true }, ['-J', '-M']],
    [{ release: { on: true, value: '' } }, { release: 'omitKeyOffs' }, ['-R']],
    [{ release: { on: true, value: 8 } }, { release: 'cutGates', release_gate: 8 }, ['-R8']],
    [{ release: { on: false, value: 7 } }, {}, []],
    [{ initEvents: { on: true, value: '' } }, { embed_init: true, init_interval: 0 }, ['-I']],
    [{ initEvents: { on: true, value: 5 } }, { embed_init: true, init_interval: 5 }, ['-I5']],
    [{ roundTempo: true, timerA: true, statusBytes: true }, { round_tempo: true, timer_a: true, running_status: false }, ['-U', '-A', '-S']],
    [{ metaTextUtf8: true }, { meta_text: 'utf8' }, ['--meta-text=utf-8']],
  ];
  for (const [changes, fields, switches] of cases) {
    const values = withValues(changes);
    assert.deepEqual(toOptions(values), { ...DEFAULT_OPTIONS, ...fields }, JSON.stringify(changes));
    assert.deepEqual(commandLine(values), switches, JSON.stringify(changes));
  }
});

test('values the program would refuse are marked, with their ranges', () => {
  const cases = [
    [{}, []],
    [{ loops: 2147483647, fadeDelay: 2147483647 }, []],
    [{ loops: 2147483648 }, ['loops']],
    [{ loops: NaN }, ['loops']],
    [{ bendInterval: 0 }, ['bendInterval']],
    [{ fadeSpeed: 128, exclusiveWait: 128 }, ['fadeSpeed', 'exclusiveWait']],
    [{ fadeDelay: NaN }, ['fadeDelay']],
    [{ release: { on: true, value: 128 } }, ['release']],
    [{ initEvents: { on: false, value: 300 } }, []],
  ];
  for (const [changes, want] of cases) {
    assert.deepEqual(invalidSettings(withValues(changes)).map((s) => s.id), want, JSON.stringify(changes));
  }
  assert.deepEqual(invalidSettings(withValues({ bendInterval: 0 })).map((s) => [s.min, s.max]), [[1, 127]]);
});

test('a count is digits only', () => {
  assert.equal(parseCount(' 42 '), 42);
  for (const bad of ['', '-1', '1.5', '1e3', 'x']) assert.ok(Number.isNaN(parseCount(bad)), bad);
});
