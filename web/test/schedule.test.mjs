import { test } from 'node:test';
import assert from 'node:assert/strict';

import { bendAt, buildPlan, changesIn, channelGainAt, familyOf, notesToStart } from '../src/schedule.js';
import { thinBends } from '../src/song-facts.js';

const n = (midi, time, duration, velocity = 0.8) => ({ midi, time, duration, velocity });
const track = (index, channel, notes, extra = {}) => ({
  index, name: '', channel, program: 0, notes, controls: [], bends: [], ...extra,
});

// Two tracks on channels 1 and 10 (the drums).
const song = {
  duration: 4,
  tracks: [
    track(0, 1, [n(60, 0, 1), n(62, 1, 0.5), n(64, 1.5, 2)], {
      program: 33,
      controls: [
        { time: 0, number: 7, value: 0.5 },
        { time: 2, number: 11, value: 0.5 },
        { time: 3, number: 7, value: 1 },
      ],
      bends: [{ time: 1, value: 0.5 }, { time: 2, value: -1 }],
    }),
    track(1, 10, [n(36, 0, 0.1), n(38, 1, 0.1), n(36, 2, 0.1)]),
  ],
};
const plan = buildPlan(song);
const starts = (voices) => voices.map((v) => `${v.channel}:${v.midi}@${v.start}`);

test('a window starts the notes that begin in it, in time order, the end excluded', () => {
  const cases = [
    [0, 1, ['1:60@0', '10:36@0']],
    [0.5, 1.5, ['1:62@1', '10:38@1']],
    [1, 1.0001, ['1:62@1', '10:38@1']],
    [1.5, 2, ['1:64@1.5']],
    [3, 4, []],
  ];
  for (const [from, to, want] of cases) assert.deepEqual(starts(notesToStart(plan, from, to)), want, `${from}..${to}`);
});

test('consecutive windows start every note once', () => {
  const seen = [];
  for (let t = 0; t < 4; t += 0.3) seen.push(...starts(notesToStart(plan, t, t + 0.3)));
  assert.equal(seen.length, plan.voices.length);
  assert.equal(new Set(seen).size, plan.voices.length);
});

test('resuming inside a note starts it at the resume point for the rest of its length', () => {
  const voices = notesToStart(plan, 2.5, 2.6, true);
  assert.deepEqual(starts(voices), ['1:64@2.5']);
  assert.equal(voices[0].end, 3.5);
  // A note that ended before the point is not played again.
  assert.deepEqual(starts(notesToStart(plan, 1.6, 1.7, true)), ['1:64@1.6']);
});

test('the channel level is volume times expression as of the time asked', () => {
  const cases = [
    [-1, 100 / 127], // before any change: the default volume
    [0, 0.5],
    [2.5, 0.25],
    [3, 0.5],
  ];
  for (const [time, gain] of cases) assert.equal(channelGainAt(plan, 1, time), gain, `at ${time}`);
  assert.equal(channelGainAt(plan, 5, 1), 100 / 127, 'a channel without events');
});

test('changes within a window carry the level and the bend in force after them', () => {
  const { gains, bends } = changesIn(plan, 1, 3.5);
  assert.deepEqual(gains, [{ channel: 1, time: 2, gain: 0.25 }, { channel: 1, time: 3, gain: 0.5 }]);
  assert.deepEqual(bends, [{ channel: 1, time: 1, cents: 100 }, { channel: 1, time: 2, cents: -200 }]);
  assert.equal(bendAt(plan, 1, 1.5), 100);
  assert.equal(bendAt(plan, 1, 0.5), 0);
});

test('the drum channel plays drums; other channels by program family', () => {
  const families = Object.fromEntries(plan.voices.map((v) => [v.channel, familyOf(v)]));
  assert.deepEqual(families, { 1: 'bass', 10: 'drum' });
});

test('dense bends are thinned but every slope keeps its last value', () => {
  // A bend every millisecond from 0 to 0.1 s, then one more at 0.5 s.
  const dense = Array.from({ length: 101 }, (_, i) => ({ time: i / 1000, value: i / 100 }));
  dense.push({ time: 0.5, value: 0 });
  const kept = thinBends(dense);
  assert.ok(kept.length < 20, `${kept.length} bends kept`);
  assert.deepEqual(kept[0], dense[0]);
  assert.ok(kept.some((b) => b.time === 0.1 && b.value === 1), 'the slope ends on its last value');
  assert.deepEqual(kept[kept.length - 1], { time: 0.5, value: 0 });
  for (let i = 1; i < kept.length; ++i) assert.ok(kept[i].time > kept[i - 1].time);
});
