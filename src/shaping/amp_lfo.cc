// The software amplitude LFO: its value am_value (0..127) goes out on the
// amplitude controller. Ramps run downward from am_center for a positive
// depth; a user wave's value is written one wave step late (the value
// computed at one step goes out at the next).
#include "base/context.h"
#include "midi/emitters.h"
#include "shaping/note_call.h"
#include "shaping/slope.h"
#include "shaping/wave_read.h"

namespace kelvo::internal {


static int write_amp(NoteCall& c, int value) {
  return advance(c.out, write_controller_if_changed(c.ctx.midi, c.out.here(), c.v.pending_delta,
                                                    c.v.amp.am_controller, value, c.v.midi_channel));
}

// Only every bend_interval-th call writes: with 4, three calls return 0 and the fourth sends
// am_value. The span's last clock writes regardless and restarts the count.
static int counted_write(NoteCall& c, Span& s, LfoState& lfo, int32_t t) {
  lfo.write_counter += 1;
  if (lfo.write_counter < s.bend_interval && t != s.end) return 0;
  lfo.write_counter = 0;
  return write_amp(c, lfo.am_value);
}

// The wave's sample at index, negated for a depth of 0 or below.
static int32_t signed_sample(const NoteCall& c, const Span& s, int32_t index) {
  int32_t v = wave_sample(c.ctx.waves, c.v.amp.am_wave, index);
  return s.am_depth <= 0 ? -v : v;
}

static int ramp(NoteCall& c, Span& s, LfoState& lfo, int32_t t) {
  const int wave = c.v.amp.am_wave;
  const int32_t speed = c.v.amp.am_speed;
  const int32_t depth = s.am_depth;
  // A threshold of 0 marks a ramp not yet started. With center 100, depth 20, speed 5 and wave 0
  // it falls from 100 by 20 over 20 clocks; depth -20 starts at 80 and rises by 19.
  if (lfo.threshold == 0) {
    lfo.threshold = wave == 2 ? 2 * speed : 4 * speed;
    lfo.fraction = 0;
    if (depth > 0) {
      lfo.increment = split_slope(0, -depth, lfo.threshold);
      lfo.am_value = c.v.amp.am_center;
    } else {
      lfo.increment = split_slope(0, -depth - 1, lfo.threshold);
      lfo.am_value = clamp7(c.v.amp.am_center + depth);
    }
  }
  // The write comes before the turn and the move, so the end value a ramp has reached still goes
  // out on the turn clock.
  int n = counted_write(c, s, lfo, t);
  if (lfo.step_counter >= lfo.threshold) {
    lfo.fraction = 0;
    if (wave == 0) {
      lfo.am_value = clamp7(lfo.am_value + depth);
      add_clocks(lfo.threshold, 4 * speed);
    } else if (wave == 2) {
      // The fraction keeps its value, since it only decides when sign is carried.
      lfo.increment.whole = static_cast<int16_t>(-lfo.increment.whole);
      lfo.increment.sign = static_cast<int8_t>(-lfo.increment.sign);
      add_clocks(lfo.threshold, 2 * speed);
    } else {
      s.amp_run = LfoRun::kNone;  // the one-shot has arrived
      return n;
    }
  }
  int32_t change = lfo.increment.whole;
  // The fraction counts 256ths: whole -1, fraction 128 and sign -1 move the value by -1, then -2,
  // in turn.
  lfo.fraction = static_cast<int16_t>(lfo.fraction + lfo.increment.fraction);
  if (lfo.fraction > 255) {
    lfo.fraction = static_cast<int16_t>(lfo.fraction - 256);
    change += lfo.increment.sign;
  }
  lfo.am_value = clamp7(lfo.am_value + change);
  return n;
}

static int square(NoteCall& c, Span& s, LfoState& lfo) {
  // phase counts the toggles, so at speed 12 they fall on step counts 0, 24 and 48; the 64-bit
  // product cannot overflow.
  if (2 * static_cast<int64_t>(c.v.amp.am_speed) * lfo.phase > lfo.step_counter) return 0;
  int n = write_amp(c, lfo.am_value);
  lfo.phase += 1;
  lfo.am_value = clamp7(lfo.phase % 2 != 0 ? lfo.am_value + s.am_depth : lfo.am_value - s.am_depth);
  return n;
}

static int user_wave(NoteCall& c, Span& s, LfoState& lfo, int32_t t) {
  const WaveTable& waves = c.ctx.waves;
  const int wave = c.v.amp.am_wave;
  const int32_t count = wave_count(waves, wave);
  if (lfo.step_counter < lfo.threshold) return 0;
  int n = 0;
  if (lfo.phase >= 0) {
    if (lfo.phase < count) n = counted_write(c, s, lfo, t);
    lfo.am_value = clamp7(c.v.amp.am_center + signed_sample(c, s, lfo.phase));
    add_clocks(lfo.threshold, c.v.amp.am_speed);
    lfo.phase += 1;
    // In end mode 2 a wave of 8 samples goes from phase 8 to -6: negative phases read samples 6
    // down to 1, then phase 0 starts upward again, so neither end is repeated.
    if (lfo.phase == count) {
      const WaveSlot* slot = wave_slot(waves, wave);
      if (slot->end_mode == 0)
        s.amp_run = LfoRun::kNone;
      else if (slot->end_mode == 1)
        lfo.phase = slot->loop_pos;
      else if (slot->end_mode == 2)
        lfo.phase = 2 - lfo.phase;  // read back down
    }
  } else {
    n = counted_write(c, s, lfo, t);
    lfo.am_value = clamp7(c.v.amp.am_center + wave_sample(waves, wave, -lfo.phase));
    lfo.phase += 1;
    add_clocks(lfo.threshold, c.v.amp.am_speed);
  }
  return n;
}

int amp_lfo_step(NoteCall& c, Span& s, int32_t t) {
  NoteEngineState& e = c.ctx.shaping.engine;
  LfoState& lfo = c.ctx.shaping.amp_lfo;
  // During the delay step_counter stands still, so the wave does not move on before its first
  // step.
  if (e.am_clock < s.am_delay) return write_amp(c, c.v.amp.am_center);
  if (e.am_clock == s.am_delay) {
    lfo.write_counter = 0;
    // user_wave writes before it computes, so the first sample must already be in am_value.
    if (c.v.amp.am_wave >= kFirstUserWave)
      lfo.am_value = clamp7(c.v.amp.am_center + signed_sample(c, s, wave_position(lfo.phase)));
  }
  int n;
  const int wave = c.v.amp.am_wave;
  if (wave == 1)
    n = square(c, s, lfo);
  else if (wave >= kFirstUserWave)
    n = user_wave(c, s, lfo, t);
  else
    n = ramp(c, s, lfo, t);
  add_clocks(lfo.step_counter, 1);
  return n;
}

}  // namespace kelvo::internal
