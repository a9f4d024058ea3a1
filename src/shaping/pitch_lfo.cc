// The software pitch LFO: its value is the bend_lfo_offset bend component.
// Ramps (sawtooth 0, triangle 2, one-shot 3) move by a split slope each
// clock, the square (1) toggles, user waves (8..31) step through their
// samples. Writes come at most every bend_interval clocks and on the span's
// last clock; the square writes at every toggle.
#include "base/context.h"
#include "midi/emitters.h"
#include "shaping/note_call.h"
#include "shaping/slope.h"
#include "shaping/wave_read.h"

namespace kelvo::internal {

static int16_t add16(int16_t a, int32_t b) { return static_cast<int16_t>(a + b); }

// Counts a clock towards the write interval and writes when it is due.
static int counted_write(NoteCall& c, Span& s, LfoState& lfo, int32_t t) {
  lfo.write_counter += 1;
  if (lfo.write_counter < s.bend_interval && t != s.end) return 0;
  lfo.write_counter = 0;
  return write_bend(c);
}

static int ramp(NoteCall& c, Span& s, LfoState& lfo, int32_t t, int32_t depth) {
  const int wave = c.pitch.pm_wave;
  const int32_t speed = c.pitch.pm_speed;
  if (lfo.threshold == 0) {
    lfo.threshold = wave == 2 ? speed : 2 * speed;
    lfo.increment = split_slope(0, depth, lfo.threshold);
    lfo.fraction = 0;
  }
  int n = counted_write(c, s, lfo, t);
  if (lfo.step_counter >= lfo.threshold) {
    lfo.fraction = 0;
    if (wave == 0) {
      lfo.increment = split_slope(-depth, depth, 4 * speed);
      c.v.bend_lfo_offset = add16(c.v.bend_lfo_offset, -2 * depth);
      add_clocks(lfo.threshold, 4 * speed);
    } else if (wave == 2) {
      lfo.increment = split_slope(0, -2 * depth * lfo.increment.sign, 2 * speed);
      add_clocks(lfo.threshold, 2 * speed);
    } else {
      s.pitch_run = LfoRun::kNone;  // the one-shot has arrived
      return n;
    }
  }
  c.v.bend_lfo_offset = add16(c.v.bend_lfo_offset, lfo.increment.whole);
  lfo.fraction = static_cast<int16_t>(lfo.fraction + lfo.increment.fraction);
  if (lfo.fraction > 255) {
    lfo.fraction = static_cast<int16_t>(lfo.fraction - 256);
    c.v.bend_lfo_offset = add16(c.v.bend_lfo_offset, lfo.increment.sign);
  }
  return n;
}

static int square(NoteCall& c, LfoState& lfo, int32_t depth) {
  if (lfo.step_counter < lfo.threshold) return 0;
  int n = write_bend(c);
  if (lfo.step_counter == 0 && lfo.threshold == 0) {
    c.v.bend_lfo_offset = add16(c.v.bend_lfo_offset, depth);
    lfo.phase += 1;
  } else {
    lfo.phase += 1;
    c.v.bend_lfo_offset = add16(c.v.bend_lfo_offset, (lfo.phase % 2 != 0) ? 2 * depth : -2 * depth);
  }
  add_clocks(lfo.threshold, 2 * c.pitch.pm_speed);
  return n;
}

static int user_wave(NoteCall& c, Span& s, LfoState& lfo, int32_t t) {
  const WaveTable& waves = c.ctx.waves;
  const int wave = c.pitch.pm_wave;
  const int32_t count = wave_count(waves, wave);
  auto sample = [&](int32_t index) {
    int32_t v = wave_sample(waves, wave, index);
    return static_cast<int16_t>(s.pm_mode == 1 ? sixty_fourths_to_bend(v) : v);
  };
  if (lfo.step_counter < lfo.threshold) return 0;
  int n = 0;
  if (lfo.phase >= 0) {
    if (lfo.phase < count) {
      c.v.bend_lfo_offset = sample(lfo.phase);
      n = counted_write(c, s, lfo, t);
    }
    add_clocks(lfo.threshold, c.pitch.pm_speed);
    lfo.phase += 1;
    if (lfo.phase == count) {
      const WaveSlot* slot = wave_slot(waves, wave);
      if (slot->end_mode == 0)
        s.pitch_run = LfoRun::kNone;
      else if (slot->end_mode == 1)
        lfo.phase = slot->loop_pos;
      else if (slot->end_mode == 2)
        lfo.phase = 2 - lfo.phase;  // read back down
    }
  } else {
    c.v.bend_lfo_offset = sample(-lfo.phase);
    n = counted_write(c, s, lfo, t);
    lfo.phase += 1;
    add_clocks(lfo.threshold, c.pitch.pm_speed);
  }
  return n;
}

int pitch_lfo_step(NoteCall& c, Span& s, int32_t t) {
  NoteEngineState& e = c.ctx.shaping.engine;
  LfoState& lfo = c.ctx.shaping.pitch_lfo;
  // Depth in 1/64 semitone becomes bend units.
  const int32_t depth = s.pm_mode == 1 ? sixty_fourths_to_bend(s.pm_depth) : s.pm_depth;
  if (e.pm_clock < s.pm_delay && e.table_state[0] == 0 && e.table_state[1] == 0) return 0;
  if (e.pm_clock == s.pm_delay) lfo.write_counter = 0;
  int n;
  const int wave = c.pitch.pm_wave;
  if (wave == 1)
    n = square(c, lfo, depth);
  else if (wave >= kFirstUserWave)
    n = user_wave(c, s, lfo, t);
  else
    n = ramp(c, s, lfo, t, depth);
  add_clocks(lfo.step_counter, 1);
  return n;
}

}  // namespace kelvo::internal
