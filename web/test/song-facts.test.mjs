import { test } from 'node:test';
import assert from 'node:assert/strict';
import tonejs from '@tonejs/midi';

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
