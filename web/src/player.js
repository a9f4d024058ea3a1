// Plays a plan through the synthesiser: a timer hands the synthesiser the
// notes and changes of the next stretch of song time, ahead of the audio
// clock, so the page's own work never makes the music stumble.
import { bendAt, changesIn, channelGainAt, notesToStart } from './schedule.js';
import { createSynth } from './synth.js';

const LOOKAHEAD = 0.3; // seconds of song scheduled ahead
const TICK_MS = 50;

export function createPlayer(onEnd) {
  let ctx = null;
  let synth = null;
  let plan = null;
  let playing = false;
  let offset = 0; // song time at audio time `origin`
  let origin = 0;
  let scheduledTo = 0;
  let timer = 0;

  function position() {
    if (!playing) return offset;
    return Math.min(offset + Math.max(0, ctx.currentTime - origin), plan ? plan.duration : 0);
  }

  function schedule(resume) {
    const from = scheduledTo;
    const to = position() + LOOKAHEAD;
    if (to <= from && !resume) return;
    const at = (t) => origin + (t - offset);
    if (resume) {
      for (const n of plan.channels.keys()) {
        synth.setGain(n, channelGainAt(plan, n, from), at(from));
        synth.setBend(n, bendAt(plan, n, from), at(from));
      }
    }
    const { gains, bends } = changesIn(plan, from, to);
    for (const g of gains) synth.setGain(g.channel, g.gain, at(g.time));
    for (const b of bends) synth.setBend(b.channel, b.cents, at(b.time));
    for (const v of notesToStart(plan, from, to, resume)) synth.play(v, at(v.start), v.end - v.start);
    scheduledTo = to;
    if (position() >= plan.duration) {
      pause();
      offset = 0;
      onEnd?.();
    }
  }

  function pause() {
    if (!playing) return;
    offset = position();
    playing = false;
    clearInterval(timer);
    synth.stopAll();
  }

  return {
    load(newPlan) {
      pause();
      plan = newPlan;
      offset = 0;
    },
    async play() {
      if (!plan || playing) return;
      ctx ??= new AudioContext();
      synth ??= createSynth(ctx);
      await ctx.resume();
      if (offset >= plan.duration) offset = 0;
      origin = ctx.currentTime + 0.05;
      scheduledTo = offset;
      playing = true;
      schedule(true);
      timer = setInterval(() => schedule(false), TICK_MS);
    },
    pause,
    // Resolves once playback has started again where it was playing.
    async seek(time) {
      const wasPlaying = playing;
      pause();
      offset = Math.max(0, Math.min(time, plan ? plan.duration : 0));
      if (wasPlaying) await this.play();
    },
    position,
    get playing() {
      return playing;
    },
  };
}
