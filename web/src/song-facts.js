// What the piano roll and the player need of a converted song, read from
// the MIDI file itself (times in seconds, tempo changes applied by the
// reader). The song's title, track names and length come from the
// conversion instead: the reader takes texts as Latin-1, ends a song at its
// last note and splits a track where its program changes. Runs in the
// facts worker.
// A CommonJS package: its exports come as the default, in Node and in the bundle.
import tonejs from '@tonejs/midi';

const { Midi } = tonejs;

export function readSong(midiBytes) {
  const midi = new Midi(midiBytes);
  const tracks = midi.tracks
    .map((t, index) => ({
      index,
      channel: t.channel + 1,
      program: t.instrument.number,
      notes: t.notes.map((n) => ({ midi: n.midi, time: n.time, duration: n.duration, velocity: n.velocity })),
      controls: controlsOf(t),
      bends: thinBends(t.pitchBends.map((b) => ({ time: b.time, value: b.value }))),
    }))
    .filter((t) => t.notes.length > 0 || t.controls.length > 0 || t.bends.length > 0);
  return { duration: midi.duration, tracks, bars: barTimes(midi) };
}

// The start of every bar in seconds, from the song's time signatures (none:
// no bars), up to the song's last note.
const MOST_BARS = 20000;

export function barTimes(midi) {
  const signatures = midi.header.timeSignatures;
  if (signatures.length === 0) return [];
  const endTicks = midi.durationTicks;
  const ppq = midi.header.ppq;
  const bars = [];
  let tick = 0;
  for (let k = 0; k < signatures.length && bars.length < MOST_BARS; ++k) {
    const [num, den] = signatures[k].timeSignature;
    const until = k + 1 < signatures.length ? signatures[k + 1].ticks : endTicks;
    const length = (ppq * 4 * num) / den;
    if (length <= 0) break;
    tick = Math.max(tick, signatures[k].ticks);
    for (; tick < until && bars.length < MOST_BARS; tick += length) bars.push(midi.header.ticksToSeconds(tick));
  }
  return bars;
}

// A bend nearly every clock is more than the ear follows or the player
// needs: a bend is kept when it comes BEND_GAP after the last one kept, or
// when the next one is that far away, so every slope still ends on its
// last value.
const BEND_GAP = 0.008;

export function thinBends(bends) {
  const out = [];
  for (let i = 0; i < bends.length; ++i) {
    const b = bends[i];
    const last = out[out.length - 1];
    const next = bends[i + 1];
    if (!last || b.time - last.time >= BEND_GAP || !next || next.time - b.time >= BEND_GAP) out.push(b);
  }
  return out;
}

function controlsOf(track) {
  const out = [];
  for (const number of [7, 11]) {
    for (const c of track.controlChanges[number] ?? []) out.push({ time: c.time, number, value: c.value });
  }
  return out.sort((a, b) => a.time - b.time);
}
