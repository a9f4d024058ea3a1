// Plans what the synthesiser plays, apart from any audio device: which
// notes start in a stretch of song time and the channel levels and bends in
// force then. The player asks for one short window after another.

const DEFAULT_VOLUME = 100 / 127;
const DRUM_CHANNEL = 10;

// song: as read by readSong. Channels are numbered 1 to 16.
export function buildPlan(song) {
  const voices = [];
  const channels = new Map();
  const channel = (n) => {
    if (!channels.has(n)) channels.set(n, { controls: [], bends: [] });
    return channels.get(n);
  };
  for (const t of song.tracks) {
    const ch = channel(t.channel);
    for (const n of t.notes) {
      voices.push({
        start: n.time,
        end: n.time + n.duration,
        midi: n.midi,
        velocity: n.velocity,
        channel: t.channel,
        program: t.program,
        drum: t.channel === DRUM_CHANNEL,
        track: t.index,
      });
    }
    ch.controls.push(...t.controls);
    ch.bends.push(...t.bends);
  }
  voices.sort((a, b) => a.start - b.start || a.track - b.track);
  for (const ch of channels.values()) {
    ch.controls.sort((a, b) => a.time - b.time);
    ch.bends.sort((a, b) => a.time - b.time);
  }
  return { voices, channels, duration: song.duration };
}

// First index whose voice starts at or after `time`.
function firstStartingAt(voices, time) {
  let lo = 0;
  let hi = voices.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (voices[mid].start < time) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The notes to start for the window [from, to): those beginning in it and,
// when the window opens playback (`resume`), those already sounding at
// `from`, which start there with the rest of their length.
export function notesToStart(plan, from, to, resume = false) {
  const out = [];
  if (resume) {
    for (const v of plan.voices) {
      if (v.start >= from) break;
      if (v.end > from) out.push({ ...v, start: from });
    }
  }
  for (let i = firstStartingAt(plan.voices, from); i < plan.voices.length; ++i) {
    const v = plan.voices[i];
    if (v.start >= to) break;
    out.push(v);
  }
  return out;
}

// Volume times expression, both 0..1, after every event up to `time`.
export function channelGainAt(plan, channel, time) {
  const ch = plan.channels.get(channel);
  let volume = DEFAULT_VOLUME;
  let expression = 1;
  for (const c of ch?.controls ?? []) {
    if (c.time > time) break;
    if (c.number === 7) volume = c.value;
    else expression = c.value;
  }
  return volume * expression;
}

// Pitch bend in cents (the default range of two semitones) at `time`.
export function bendAt(plan, channel, time) {
  const ch = plan.channels.get(channel);
  let value = 0;
  for (const b of ch?.bends ?? []) {
    if (b.time > time) break;
    value = b.value;
  }
  return value * 200;
}

// The gain and bend changes of every channel within [from, to), each with
// the value in force after it: [{ channel, time, gain }], [{ channel, time, cents }].
export function changesIn(plan, from, to) {
  const gains = [];
  const bends = [];
  for (const [channel, ch] of plan.channels) {
    let volume = DEFAULT_VOLUME;
    let expression = 1;
    for (const c of ch.controls) {
      if (c.time >= to) break;
      if (c.number === 7) volume = c.value;
      else expression = c.value;
      if (c.time >= from) gains.push({ channel, time: c.time, gain: volume * expression });
    }
    for (const b of ch.bends) {
      if (b.time >= from && b.time < to) bends.push({ channel, time: b.time, cents: b.value * 200 });
    }
  }
  return { gains, bends };
}

// Program families of eight, with the drum channel on its own: what the
// synthesiser makes of a voice.
export function familyOf(voice) {
  return voice.drum ? 'drum' : FAMILIES[voice.program >> 3];
}

const FAMILIES = [
  'piano', 'chromatic', 'organ', 'guitar', 'bass', 'strings', 'ensemble', 'brass',
  'reed', 'pipe', 'lead', 'pad', 'effects', 'ethnic', 'percussive', 'sound',
];
