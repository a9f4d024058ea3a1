// What the page shows of a converted song and what the piano roll and the
// player need, read from the MIDI file itself (times in seconds, tempo
// changes applied by the reader).
import { Midi } from '@tonejs/midi';

export function resultKind(status, text) {
  if (status !== 0) return 'failed';
  return /Warning:/.test(text) ? 'warnings' : 'converted';
}

// The converter names each skipped FM track in its progress lines.
export function fmTracksSkipped(text) {
  return /FM\s+ch\s*\d+\s+skipped/.test(text);
}

export function readSong(midiBytes) {
  const midi = new Midi(midiBytes);
  const tracks = midi.tracks
    .map((t, index) => ({
      index,
      name: t.name,
      channel: t.channel + 1,
      program: t.instrument.number,
      notes: t.notes.map((n) => ({ midi: n.midi, time: n.time, duration: n.duration, velocity: n.velocity })),
      controls: controlsOf(t),
      bends: t.pitchBends.map((b) => ({ time: b.time, value: b.value })),
    }))
    .filter((t) => t.notes.length > 0 || t.name !== '');
  return { title: midi.name, duration: midi.duration, tracks };
}

function controlsOf(track) {
  const out = [];
  for (const number of [7, 11]) {
    for (const c of track.controlChanges[number] ?? []) out.push({ time: c.time, number, value: c.value });
  }
  return out.sort((a, b) => a.time - b.time);
}

export function formatLength(seconds) {
  const s = Math.max(0, Math.round(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
