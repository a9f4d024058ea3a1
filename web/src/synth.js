// A small synthesiser on the Web Audio API: one oscillator voice a note with
// an envelope by program family, noise and pitch drops for the drums, and a
// gain and a bend source per channel that the player moves in time.
import { familyOf } from './schedule.js';

// wave, attack, decay (time constant), sustain level, release (time constant).
const TIMBRES = {
  piano: ['triangle', 0.005, 0.4, 0.25, 0.08],
  chromatic: ['sine', 0.002, 0.25, 0.1, 0.1],
  organ: ['square', 0.01, 0.1, 0.7, 0.03],
  guitar: ['sawtooth', 0.003, 0.3, 0.2, 0.06],
  bass: ['triangle', 0.005, 0.3, 0.5, 0.05],
  strings: ['sawtooth', 0.08, 0.3, 0.7, 0.15],
  ensemble: ['sawtooth', 0.1, 0.3, 0.7, 0.2],
  brass: ['sawtooth', 0.03, 0.2, 0.6, 0.08],
  reed: ['square', 0.02, 0.2, 0.6, 0.06],
  pipe: ['sine', 0.03, 0.2, 0.7, 0.08],
  lead: ['square', 0.005, 0.2, 0.6, 0.05],
  pad: ['sawtooth', 0.25, 0.5, 0.7, 0.4],
  effects: ['triangle', 0.1, 0.5, 0.5, 0.3],
  ethnic: ['triangle', 0.004, 0.3, 0.3, 0.08],
  percussive: ['sine', 0.002, 0.15, 0.05, 0.05],
  sound: ['triangle', 0.05, 0.3, 0.4, 0.2],
};

const PEAK = 0.18;
const TOMS = new Set([41, 43, 45, 47, 48, 50]);

function frequencyOf(midi) {
  return 440 * 2 ** ((midi - 69) / 12);
}

function noiseBuffer(ctx) {
  const buffer = ctx.createBuffer(1, ctx.sampleRate, ctx.sampleRate);
  const data = buffer.getChannelData(0);
  let seed = 1;
  for (let i = 0; i < data.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    data[i] = seed / 2 ** 31 - 1;
  }
  return buffer;
}

export function createSynth(ctx) {
  const master = ctx.createGain();
  master.gain.value = 0.8;
  master.connect(ctx.destination);
  const noise = noiseBuffer(ctx);
  const channels = new Map();
  const sounding = new Set();

  function channel(n) {
    if (!channels.has(n)) {
      const gain = ctx.createGain();
      gain.connect(master);
      const bend = ctx.createConstantSource();
      bend.offset.value = 0;
      bend.start();
      channels.set(n, { gain, bend });
    }
    return channels.get(n);
  }

  function track(node, stopAt) {
    sounding.add(node);
    node.onended = () => sounding.delete(node);
    node.stop(stopAt);
  }

  function playTone(v, when, length, out) {
    const [wave, attack, decay, sustain, release] = TIMBRES[familyOf(v)];
    const osc = ctx.createOscillator();
    osc.type = wave;
    osc.frequency.value = frequencyOf(v.midi);
    channel(v.channel).bend.connect(osc.detune);
    const env = ctx.createGain();
    const peak = PEAK * v.velocity;
    env.gain.setValueAtTime(0, when);
    env.gain.linearRampToValueAtTime(peak, when + Math.min(attack, length));
    env.gain.setTargetAtTime(peak * sustain, when + Math.min(attack, length), decay);
    env.gain.setTargetAtTime(0, when + length, release);
    osc.connect(env).connect(out);
    osc.start(when);
    track(osc, when + length + release * 6);
  }

  // Kick and toms fall in pitch; everything else is filtered noise.
  function playDrum(v, when, out) {
    const env = ctx.createGain();
    const peak = PEAK * 1.5 * v.velocity;
    const tonal = v.midi <= 36 || TOMS.has(v.midi);
    if (tonal) {
      const osc = ctx.createOscillator();
      const top = v.midi <= 36 ? 150 : frequencyOf(v.midi + 12);
      osc.frequency.setValueAtTime(top, when);
      osc.frequency.exponentialRampToValueAtTime(top / 3, when + 0.15);
      env.gain.setValueAtTime(peak, when);
      env.gain.setTargetAtTime(0, when, 0.08);
      osc.connect(env).connect(out);
      osc.start(when);
      track(osc, when + 0.6);
      return;
    }
    const src = ctx.createBufferSource();
    src.buffer = noise;
    const filter = ctx.createBiquadFilter();
    const cymbal = v.midi === 42 || v.midi === 44 || v.midi === 46 || v.midi >= 49;
    filter.type = cymbal ? 'highpass' : 'bandpass';
    filter.frequency.value = cymbal ? 7000 : 1800;
    const length = v.midi === 46 || v.midi === 49 || v.midi === 57 ? 0.4 : cymbal ? 0.05 : 0.1;
    env.gain.setValueAtTime(peak, when);
    env.gain.setTargetAtTime(0, when, length);
    src.connect(filter).connect(env).connect(out);
    src.start(when);
    track(src, when + length * 6);
  }

  return {
    // A note of the plan starting at audio time `when`, lasting `length` seconds.
    play(v, when, length) {
      const out = channel(v.channel).gain;
      if (v.drum) playDrum(v, when, out);
      else playTone(v, when, Math.max(length, 0.01), out);
    },
    setGain(n, gain, when) {
      channel(n).gain.gain.setValueAtTime(gain, when);
    },
    setBend(n, cents, when) {
      channel(n).bend.offset.setValueAtTime(cents, when);
    },
    // Silences everything at once and forgets the automation scheduled ahead.
    stopAll() {
      for (const node of sounding) {
        try {
          node.stop();
        } catch {
          // not started yet
        }
      }
      sounding.clear();
      for (const ch of channels.values()) {
        ch.gain.gain.cancelScheduledValues(0);
        ch.bend.offset.cancelScheduledValues(0);
      }
    },
  };
}
