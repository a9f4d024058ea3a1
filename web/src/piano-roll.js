// Draws a song's notes on a canvas: time across (seconds, so tempo changes
// show as they sound), pitch upwards, one colour per track, and the play
// position as a line. The view is the visible stretch of time and its zoom.

// Distinct, bright on the dark background, one a MIDI channel: the reader
// may split a track where its program changes, and the song's table names
// the ZMD tracks, so the channel is what both show alike.
export const TRACK_COLOURS = [
  '#ff6b6b', '#4dabf7', '#69db7c', '#ffd43b', '#da77f2', '#ff922b', '#3bc9db', '#f783ac',
  '#a9e34b', '#748ffc', '#ffa8a8', '#63e6be', '#e599f7', '#ffe066', '#91a7ff', '#c0eb75',
];
export const BACKGROUND = '#16181d';
const GRID = '#2a2e37';
const OCTAVE = '#3a404c';
const POSITION = '#ffffff';
// Labels stay off the tracks' colours and the white of the position line.
const LABEL = '#9aa3b5';
const LABEL_FONT = '11px system-ui, sans-serif';

export function colourOf(channelIndex) {
  return TRACK_COLOURS[channelIndex % TRACK_COLOURS.length];
}

// view: { start (s), secondsPerPixel }; song: { tracks, duration }.
export function drawRoll(canvas, song, view, position) {
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.fillStyle = BACKGROUND;
  g.fillRect(0, 0, width, height);
  if (!song) return;

  let low = 127;
  let high = 0;
  for (const t of song.tracks) {
    for (const n of t.notes) {
      low = Math.min(low, n.midi);
      high = Math.max(high, n.midi);
    }
  }
  if (low > high) [low, high] = [60, 72];
  low = Math.max(0, low - 2);
  high = Math.min(127, high + 2);
  const rowHeight = Math.max(2, Math.floor(height / (high - low + 1)));
  const y = (midi) => height - (midi - low + 1) * rowHeight;
  const x = (time) => Math.round((time - view.start) / view.secondsPerPixel);

  g.font = LABEL_FONT;
  for (let m = low; m <= high; ++m) {
    if (m % 12 === 0) {
      g.fillStyle = OCTAVE;
      g.fillRect(0, y(m) + rowHeight - 1, width, 1);
      g.fillStyle = LABEL;
      g.fillText(`C${m / 12 - 1}`, 3, y(m) + rowHeight - 3);
    }
  }
  for (const mark of timeMarks(song, view, width)) {
    g.fillStyle = GRID;
    g.fillRect(x(mark.time), 0, 1, height);
    g.fillStyle = LABEL;
    g.fillText(mark.label, x(mark.time) + 3, height - 4);
  }

  const end = view.start + width * view.secondsPerPixel;
  for (const t of song.tracks) {
    g.fillStyle = colourOf(t.channel - 1);
    const notes = t.notes;
    for (let i = firstVisible(notes, view.start); i < notes.length; ++i) {
      const n = notes[i];
      if (n.time > end) break;
      if (n.time + n.duration < view.start) continue;
      const left = x(n.time);
      const w = Math.max(2, x(n.time + n.duration) - left - 1);
      g.fillRect(left, y(n.midi), w, Math.max(1, rowHeight - 1));
    }
  }

  const p = x(position);
  if (p >= 0 && p < width) {
    g.fillStyle = POSITION;
    g.fillRect(p, 0, 2, height);
  }
}

// A track's notes come in order of their start; a note that starts before
// the view can reach into it by at most the track's longest note.
const longestNote = new WeakMap();

function firstVisible(notes, start) {
  if (!longestNote.has(notes)) longestNote.set(notes, notes.reduce((m, n) => Math.max(m, n.duration), 0));
  const from = start - longestNote.get(notes);
  let lo = 0;
  let hi = notes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (notes[mid].time < from) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Grid lines a few dozen pixels apart, on round numbers of seconds.
function gridStep(secondsPerPixel) {
  for (const s of [0.25, 0.5, 1, 2, 5, 10, 30, 60]) {
    if (s / secondsPerPixel >= 60) return s;
  }
  return 120;
}

function secondsLabel(t) {
  const whole = Math.floor(t);
  const rest = t - whole;
  const text = `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
  return rest > 0 ? `${text}.${String(Math.round(rest * 100)).padStart(2, '0')}` : text;
}

// The lines across the roll with their labels: the bars, numbered from 1,
// where the song has a time signature (every n-th bar, so that they stand
// apart), else round seconds.
export function timeMarks(song, view, width) {
  const end = view.start + width * view.secondsPerPixel;
  const marks = [];
  const bars = song.bars ?? [];
  if (bars.length > 1) {
    const shortest = bars.slice(1).reduce((m, t, i) => Math.min(m, t - bars[i]), Infinity);
    let every = 1;
    while ((every * shortest) / view.secondsPerPixel < 60) every *= 2;
    for (let i = 0; i < bars.length && bars[i] <= end; i += every) {
      if (bars[i] >= view.start) marks.push({ time: bars[i], label: String(i + 1) });
    }
    return marks;
  }
  const step = gridStep(view.secondsPerPixel);
  for (let t = Math.ceil(view.start / step) * step; t <= end; t += step) marks.push({ time: t, label: secondsLabel(t) });
  return marks;
}

// The time under a canvas x position, for seeking by a click.
export function timeAt(view, px) {
  return view.start + px * view.secondsPerPixel;
}

// Keeps the view inside the song; the zoom shows at least a second and at
// most the whole song in the canvas width.
export function clampView(view, duration, width) {
  const most = Math.max(duration, 1) / width;
  const least = 1 / width;
  const secondsPerPixel = Math.min(most, Math.max(least, view.secondsPerPixel));
  const latest = Math.max(0, duration - width * secondsPerPixel);
  return { secondsPerPixel, start: Math.min(latest, Math.max(0, view.start)) };
}
