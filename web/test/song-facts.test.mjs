import { test } from 'node:test';
import assert from 'node:assert/strict';
import tonejs from '@tonejs/midi';

import { timeMarks } from '../src/piano-roll.js';
import { readSong } from '../src/song-facts.js';

const { Midi } = tonejs;

// A song of 480 ticks a quarter: 120 bpm for the first two quarters, then
// 60 bpm; a named melody on channel 3 and a drum track on channel 10.
function twoTempoSong() {
  const midi = new Midi();
  midi.name = 'two tempi';
  midi.header.tempos.push({ ticks: 0, bpm: 120 }, { ticks: 960, bpm: 60 });
  midi.header.update();
  const melody = midi.addTrack();
  melody.name = 'Melody';
  melody.channel = 2;
  melody.instrument.number = 40;
  melody.addNote({ midi: 60, ticks: 0, durationTicks: 480, velocity: 64 / 127 });
  melody.addNote({ midi: 64, ticks: 960, durationTicks: 480, velocity: 1 });
  melody.addCC({ number: 7, ticks: 0, value: 0.5 });
  melody.addCC({ number: 11, ticks: 960, value: 0.25 });
  melody.addCC({ number: 10, ticks: 960, value: 0.3 }); // pan: not the player's
  melody.addPitchBend({ ticks: 960, value: 0.5 });
  const drums = midi.addTrack();
  drums.channel = 9;
  drums.addNote({ midi: 36, ticks: 480, durationTicks: 60 });
  return midi.toArray();
}

test('the events of a song: tracks by channel from 1, times with the tempo changes', () => {
  const song = readSong(twoTempoSong());
  assert.deepEqual(song.tracks.map((t) => [t.channel, t.program, t.notes.length]), [
    [3, 40, 2],
    [10, 0, 1],
  ]);
  const [melody, drums] = song.tracks;
  // 960 ticks at 120 bpm are one second; the next 480 at 60 bpm another.
  assert.deepEqual(melody.notes.map((n) => [n.midi, n.time, n.duration, n.velocity]), [
    [60, 0, 0.5, 64 / 127],
    [64, 1, 1, 1],
  ]);
  assert.equal(drums.notes[0].time, 0.5);
  assert.equal(song.duration, 2);
  assert.deepEqual(melody.controls.map((c) => [c.time, c.number]), [[0, 7], [1, 11]]);
  assert.equal(melody.bends.length, 1);
  assert.equal(melody.bends[0].time, 1);
});

test('bars follow the time signatures and the tempo changes', () => {
  const midi = new Midi();
  midi.header.tempos.push({ ticks: 0, bpm: 120 }, { ticks: 1920, bpm: 60 });
  midi.header.timeSignatures.push({ ticks: 0, timeSignature: [4, 4] }, { ticks: 3840, timeSignature: [3, 4] });
  midi.header.update();
  midi.addTrack().addNote({ midi: 60, ticks: 0, durationTicks: 480 * 10 });
  const song = readSong(midi.toArray());
  // 4/4 at 120 bpm: two seconds a bar, then 60 bpm from bar 2: four; then
  // 3/4 bars of three seconds, up to the last note's end at tick 4800.
  assert.deepEqual(song.bars, [0, 2, 6]);
  const plain = new Midi();
  plain.addTrack().addNote({ midi: 60, ticks: 0, durationTicks: 480 });
  assert.deepEqual(readSong(plain.toArray()).bars, []);
});

test('the roll marks bars where there are bars, else round seconds, a few dozen pixels apart', () => {
  const view = { start: 0, secondsPerPixel: 0.01 };
  assert.deepEqual(timeMarks({ bars: [0, 2, 4, 6] }, view, 500).map((m) => m.label), ['1', '2', '3']);
  // Bars of a quarter second at that zoom: every fourth bar.
  const dense = Array.from({ length: 20 }, (_, i) => i * 0.25);
  assert.deepEqual(timeMarks({ bars: dense }, view, 300).map((m) => m.label), ['1', '5', '9', '13']);
  assert.deepEqual(timeMarks({ bars: [] }, view, 300).map((m) => [m.time, m.label]), [[0, '0:00'], [1, '0:01'], [2, '0:02'], [3, '0:03']]);
});
