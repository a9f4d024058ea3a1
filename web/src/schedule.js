// Plans what the synthesiser plays, apart from any audio device: which
// notes start in a stretch of song time and the channel levels and bends in
// force then. The player asks for one short window after another, so every
// question is answered by a binary search, however long the song.

const DEFAULT_VOLUME = 100 / 127;
const DRUM_CHANNEL = 10;

// First index in `list` (sorted by `key`) whose key is at or after `time`.
function firstAtOrAfter(list, time, key) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid][key] < time) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The events of `list` in [from, to).
function within(list, from, to, key) {
  return list.slice(firstAtOrAfter(list, from, key), firstAtOrAfter(list, to, key));
}

// The last event at or before `time`, or null.
function lastUpTo(list, time, key) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid][key] <= time) lo = mid + 1;
    else hi = mid;
  }
  return lo > 0 ? list[lo - 1] : null;
}

// song: as read by readSong. Channels are numbered 1 to 16. Every control
// event carries the channel's level after it (volume times expression).
export function buildPlan(song) {
  const voices = [];
  const channels = new Map();
  for (const t of song.tracks) {
    if (!channels.has(t.channel)) channels.set(t.channel, { controls: [], bends: [] });
    const ch = channels.get(t.channel);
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
    // concat, not push(...): a long song's events would overflow the stack.
    ch.controls = ch.controls.concat(t.controls);
    ch.bends = ch.bends.concat(t.bends);
  }
  voices.sort((a, b) => a.start - b.start || a.track - b.track);
  for (const ch of channels.values()) {
    ch.controls.sort((a, b) => a.time - b.time);
    ch.bends.sort((a, b) => a.time - b.time);
    let volume = DEFAULT_VOLUME;
    let expression = 1;
    ch.controls = ch.controls.map((c) => {
      if (c.number === 7) volume = c.value;
      else expression = c.value;
      return { ...c, gain: volume * expression };
    });
  }
  return { voices, channels, duration: song.duration };
}

// The notes to start for the window [from, to): those beginning in it and,
// when the window opens playback (`resume`), those already sounding at
// `from`, which start there with the rest of their length.
export function notesToStart(plan, from, to, resume = false) {
  const begun = firstAtOrAfter(plan.voices, from, 'start');
  const out = [];
  if (resume) {
    for (const v of plan.voices.slice(0, begun)) if (v.end > from) out.push({ ...v, start: from });
  }
  return out.concat(within(plan.voices, from, to, 'start'));
}

// Volume times expression, both 0..1, after every event up to `time`.
export function channelGainAt(plan, channel, time) {
  const last = lastUpTo(plan.channels.get(channel)?.controls ?? [], time, 'time');
  return last ? last.gain : DEFAULT_VOLUME;
}

// Pitch bend in cents (the default range of two semitones) at `time`.
export function bendAt(plan, channel, time) {
  const last = lastUpTo(plan.channels.get(channel)?.bends ?? [], time, 'time');
  return last ? last.value * 200 : 0;
}

// The gain and bend changes of every channel within [from, to), each with
// the value in force after it: [{ channel, time, gain }], [{ channel, time, cents }].
export function changesIn(plan, from, to) {
  const gains = [];
  const bends = [];
  for (const [channel, ch] of plan.channels) {
    for (const c of within(ch.controls, from, to, 'time')) gains.push({ channel, time: c.time, gain: c.gain });
    for (const b of within(ch.bends, from, to, 'time')) bends.push({ channel, time: b.time, cents: b.value * 200 });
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
