// The per-clock rules of a span, each written once, on plain values: what
// stays the same during the span (ClockInputs) and what its clocks change
// (ClockState). The span loop (render_span.cc) runs them clock by clock in
// one body, compiled once with every step in and once for each set of live
// steps; both are this code.
//
// On each clock, in this order: the key-ons, the step-table point, the
// slide, the LFOs (while armed: the controller-mode writes, the software
// pitch LFO, the software amplitude LFO) and the fade.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstdint>

#include "shaping/engine_state.h"
#include "base/midi_state.h"
#include "base/wave_table.h"
#include "midi/emitters.h"
#include "shaping/note_lists.h"
#include "shaping/note_params.h"
#include "shaping/slope.h"
#include "shaping/wave_read.h"

namespace kelvo::internal {

// How an LFO runs in a span.
enum class LfoRun : uint8_t { kNone, kController, kSoftware };

// The notes a span keys on, and how.
struct KeyList {
  const uint8_t* list = nullptr;
  NoteEngineState* engine = nullptr;  // its sounding notes
  int32_t channel = 0;
  int16_t velocity = 0;
  int32_t strum = 0;  // clocks between the key-ons
};

// What stays the same during a span.
struct ClockInputs {
  int32_t end = 0;  // the span's last clock, on which every write is due
  int32_t channel = 0;
  KeyList keys;
  bool tables_live = false;  // a note's span with a step table set
  bool slide_live = false;
  int32_t fixed_bend = 0;  // bend_base + bend_legato_offset
  SlideParams slide;
  uint8_t bend_interval = 1;
  uint8_t pm_wave = 0;
  uint8_t pm_sync = 0;
  int32_t pm_speed = 0;
  // The pitch ramp's slopes for the depth the span starts with.
  RampSlopes ramp;
  uint8_t am_controller = 0;
  uint8_t am_center = 0;
  uint8_t am_wave = 0;
  uint8_t am_sync = 0;
  int32_t am_speed = 0;
  uint8_t enables = 0;  // modulation_enables
  const StepTables* tables = nullptr;
  const int32_t* time_points = nullptr;
  const WaveTable* waves = nullptr;
  int16_t volume = 0;
  uint8_t fade_speed2 = 0;
  int8_t fade_state = 0;
  uint8_t fade_kind = 0;
  const uint8_t* exclusive_header = nullptr;
  uint8_t running_status_mode = 0;
};

// What a span's clocks change: the write position and the emitters' memory,
// the two moving bend components, the LFOs, slide and fade, the clocks the
// engine counts, and the span's own copies of the values its steps change.
struct ClockState {
  uint8_t* p = nullptr;
  int32_t pending_delta = 0;
  RunningStatus running;
  ControllerMemory controllers;
  int16_t bend_slide_offset = 0;
  int16_t bend_lfo_offset = 0;
  LfoState pitch_lfo;
  LfoState amp_lfo;
  int32_t pm_clock = 0;
  int32_t am_clock = 0;
  int32_t keyon_clock = 0;
  uint8_t lfo_armed = 0;
  uint8_t slide_write_counter = 0;
  int32_t slide_fraction = 0;
  int16_t fade_level = 0;
  uint16_t fade_fraction = 0;
  int32_t fade_delay = 0;
  int32_t last_pressure = 0;
  int8_t table_state[3] = {};
  // The span's copies; table points change them until the span ends.
  int16_t pm_depth = 0;
  int32_t pm_delay = 0;
  uint8_t pm_mode = 0;
  int8_t am_depth = 0;
  int32_t am_delay = 0;
  uint8_t am_mode = 0;
  // A stopped LFO (one-shot end, user wave end) runs kNone for the rest of
  // the span.
  LfoRun pitch_run = LfoRun::kNone;
  LfoRun amp_run = LfoRun::kNone;
  int point = 0;  // the next time point of the step tables
  // Key-ons still due, the next at next_keyon, `taken` notes of the list done.
  bool keying = false;
  int32_t next_keyon = 0;
  int taken = 0;

  bool operator==(const ClockState&) const = default;
};

// Adds clocks to a counter that lives across notes and tracks; it wraps
// instead of overflowing.
[[gnu::always_inline]] inline void add_clocks(int32_t& counter, int32_t n) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

[[gnu::always_inline]] inline int16_t add16(int16_t a, int32_t b) { return static_cast<int16_t>(a + b); }

// Zeroes an LFO's wave position (threshold, phase, step counter, fraction).
[[gnu::always_inline]] inline void restart_lfo(LfoState& lfo) {
  lfo.threshold = 0;
  lfo.phase = 0;
  lfo.step_counter = 0;
  lfo.fraction = 0;
}

// Writing an event, through the emitters on the span's copies.

// What a write of a steady clock knows (see steady_clocks and
// moving_clocks): nothing beyond its steadiness; that its status is the last
// one written (bends alone, under running status); or that its value
// differs from the last one written, and its status either from the last
// status or is the last status.
enum class KnownWrites : uint8_t { kTested, kSameStatus, kNew, kNewSameStatus };

constexpr StatusKnown status_known(KnownWrites w) {
  if (w == KnownWrites::kSameStatus || w == KnownWrites::kNewSameStatus) return StatusKnown::kSame;
  return w == KnownWrites::kNew ? StatusKnown::kNew : StatusKnown::kNothing;
}
constexpr bool value_new(KnownWrites w) {
  return w == KnownWrites::kNew || w == KnownWrites::kNewSameStatus;
}

// The kinds of clock a loop may know it runs, each also of the kinds
// before it: any clock; a quiet one (see quiet_clocks), on which the steps
// leave out the tests that cannot come true; a steady one (see
// steady_clocks), whose writes are all due and whose writers test neither
// their delta's size nor the bend's range; a moving one (see moving_clocks),
// whose every value is new.
enum class ClockKind : uint8_t { kAny, kQuiet, kSteady, kMoving };
constexpr bool is_quiet(ClockKind c) { return c >= ClockKind::kQuiet; }
constexpr bool is_steady(ClockKind c) { return c >= ClockKind::kSteady; }
constexpr bool is_moving(ClockKind c) { return c == ClockKind::kMoving; }

// kSteady, kWrites: see steady_clocks.
template <bool kSteady = false, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void put_bend(const ClockInputs& k, ClockState& m) {
  // The four components add in 16 bits.
  const int16_t sum = static_cast<int16_t>(k.fixed_bend + m.bend_slide_offset + m.bend_lfo_offset);
  m.p += write_bend_sum<kSteady, status_known(kWrites), value_new(kWrites)>(
      m.running, m.controllers, m.p, m.pending_delta, sum, k.channel);
}

template <bool kSteady = false, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void put_amp(const ClockInputs& k, ClockState& m, int value) {
  m.p += write_controller_if_changed<kSteady, status_known(kWrites), value_new(kWrites)>(
      m.running, m.controllers, m.p, m.pending_delta, k.am_controller, value, k.channel);
}

[[gnu::always_inline]] inline void put_modulation(const ClockInputs& k, ClockState& m, int16_t value) {
  m.p += write_modulation(m.running, m.controllers, m.p, m.pending_delta, value, k.channel);
}

// Counts a clock towards a write interval: true when the write is due.
// kEveryClock: the interval is known to be 1 and the counter not to wrap, so
// the write is due.
template <bool kEveryClock = false, typename Counter>
[[gnu::always_inline]] inline bool write_due(Counter& counter, int32_t interval) {
  if (kEveryClock) {
    counter = 0;
    return true;
  }
  counter = static_cast<Counter>(counter + 1);
  if (counter < interval) return false;
  counter = 0;
  return true;
}

// The interval of a clock: every write is due on the span's last, which a
// quiet clock is not.
template <ClockKind kClock = ClockKind::kAny>
[[gnu::always_inline]] inline int32_t interval_at(const ClockInputs& k, int32_t t) {
  return !is_quiet(kClock) && t == k.end ? 1 : k.bend_interval;
}

// Key-ons: the notes due at clock t, strum clocks apart; a note that sounds
// already is not keyed again but takes its place. S is the span's state, or
// the few of its values that a span with nothing else live needs.
// kNotes: the list is known to hold at most that many notes.
template <int kNotes = kListSlots, typename S>
[[gnu::always_inline]] inline void key_ons(const KeyList& keys, S& m, int32_t t) {
  while (t == m.next_keyon) {
    if (m.taken >= kNotes || keys.list[m.taken] == kNoNote) {
      m.keying = false;
      return;
    }
    const uint8_t note = keys.list[m.taken++];
    if (const int slot = sounding_slot(*keys.engine, note); slot >= 0) {
      m.p += write_event3(m.running, m.p, m.pending_delta, 0x90 + keys.channel, note,
                          keys.velocity & 0xFF);
      m.pending_delta = 0;
      m.keyon_clock = 0;
      sounding_put(*keys.engine, slot, note);
    }
    m.next_keyon += keys.strum;
    m.lfo_armed = 1;
  }
}

// Step tables: at each of the eight time points, entry k of each table that
// applies. Entry 7 stands for the value the previous note ended on, which is
// what entry 0 is compared with.

// Whether a table applies at its points: 0 pitch, 1 amplitude, 2 pressure.
[[gnu::always_inline]] inline bool table_applies(const ClockInputs& k, const ClockState& m, int which) {
  static constexpr uint8_t kEnables[3] = {kEnablePitchLfo, kEnableAmpLfo, kEnablePressure};
  const uint8_t counts[3] = {k.tables->pm_count, k.tables->am_count, k.tables->pressure_count};
  return counts[which] && m.table_state[which] >= 0 && (k.enables & kEnables[which]);
}

// Whether entry i repeats the one before it (entry 0: entry 7).
[[gnu::always_inline]] inline bool entry_repeats(const int16_t* table, int i) {
  return (i >= 2 && table[i] == table[i - 1]) || (i == 0 && table[0] == table[7]);
}

[[gnu::always_inline]] inline void pitch_point(const ClockInputs& k, ClockState& m, int32_t t, int i) {
  const int16_t* table = k.tables->pm_table;
  if (m.pm_mode == kLfoController) {
    put_modulation(k, m, table[i]);
  } else {
    m.pm_depth = table[i];
    m.pm_delay = t;
    m.pitch_run = LfoRun::kSoftware;
    if (k.pm_sync == 0 && !entry_repeats(table, i)) {
      restart_lfo(m.pitch_lfo);
      m.bend_lfo_offset = 0;
      m.pm_clock = 0;
    }
  }
  m.table_state[0] = 1;
}

[[gnu::always_inline]] inline void amp_point(const ClockInputs& k, ClockState& m, int32_t t, int i) {
  const int16_t* table = k.tables->am_table;
  if (m.am_mode == kLfoController) {
    put_amp(k, m, table[i] & 0xFF);
  } else {
    m.am_depth = static_cast<int8_t>(table[i] & 0xFF);
    m.am_delay = t;
    // Unlike the pitch table, the amplitude LFO restarts only on a repeated
    // value.
    if (k.am_sync == 0 && entry_repeats(table, i)) {
      restart_lfo(m.amp_lfo);
      m.am_clock = 0;
    }
  }
  m.table_state[1] = 1;
}

[[gnu::always_inline]] inline void pressure_point(const ClockInputs& k, ClockState& m, int i) {
  const int16_t v = k.tables->pressure_table[i];
  if (v == m.last_pressure) return;
  // Through a copy, as the writer is not inlined: the state itself then
  // stays in registers.
  RunningStatus running = m.running;
  m.p += write_event2(running, m.p, m.pending_delta, 0xD0 + k.channel, v & 0xFF);
  m.running = running;
  m.pending_delta = 0;
  m.last_pressure = v;
  m.table_state[2] = 1;
}

// kPressureOnly: the pitch and amplitude tables are known not to apply.
template <bool kPressureOnly = false>
[[gnu::always_inline]] inline void table_point(const ClockInputs& k, ClockState& m, int32_t t) {
  // One point per clock at most. In a very short step several points share a
  // clock; only the first of them applies there, and the points after it
  // wait for a clock equal to their own time, which has already passed.
  if (m.point >= 8 || t != k.time_points[m.point]) return;
  const int i = m.point++;
  if (!kPressureOnly && table_applies(k, m, 0)) pitch_point(k, m, t, i);
  if (!kPressureOnly && table_applies(k, m, 1)) amp_point(k, m, t, i);
  if (table_applies(k, m, 2)) pressure_point(k, m, i);
}

// The slide (portamento or automatic bend), from its delay on: the bend
// written on a clock shows the slide as it stood after the previous clock.
template <ClockKind kClock = ClockKind::kAny, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void slide_clock(const ClockInputs& k, ClockState& m, int32_t t) {
  if (!is_quiet(kClock)) {
    if (k.slide.slide_delay > t) return;
    if (t == k.slide.slide_delay) {
      m.slide_fraction = 0;
      m.slide_write_counter = 0;
    }
  }
  if (write_due<is_steady(kClock)>(m.slide_write_counter, interval_at<kClock>(k, t)))
    put_bend<is_steady(kClock), kWrites>(k, m);
  m.bend_slide_offset = add16(m.bend_slide_offset, k.slide.slide_amount);
  // A fine part above 255 outgrows the one carry per clock; the 32-bit
  // fraction then wraps, as it always has.
  m.slide_fraction =
      static_cast<int32_t>(static_cast<uint32_t>(m.slide_fraction) + k.slide.slide_fine);
  if (m.slide_fraction > 255) {
    m.slide_fraction -= 256;
    m.bend_slide_offset = add16(m.bend_slide_offset, k.slide.slide_mode);
  }
}

// The LFOs in controller mode: one delayed controller change per note. The
// modulation wheel counts its delay from the note-on, the amplitude
// controller from the start of the tie chain.
[[gnu::always_inline]] inline void controller_lfos(const ClockInputs& k, ClockState& m, int32_t t) {
  if (m.pitch_run == LfoRun::kController && m.keyon_clock == m.pm_delay)
    put_modulation(k, m, m.pm_depth);
  if (m.amp_run == LfoRun::kController && t == m.am_delay)
    put_amp(k, m, static_cast<uint8_t>(m.am_depth));
}

// One step of a ramp on its value: the whole part and, when the fraction
// passes 255, the sign. The fraction wraps in 16 bits.
[[gnu::always_inline]] inline int32_t ramp_change(int16_t& fraction, const Slope& inc) {
  fraction = static_cast<int16_t>(fraction + inc.fraction);
  if (fraction <= 255) return inc.whole;
  fraction = static_cast<int16_t>(fraction - 256);
  return inc.whole + inc.sign;
}

// Where a user wave goes when its phase reaches the sample count: false
// when it stops.
[[gnu::always_inline]] inline bool wave_end(const WaveTable& waves, int wave, LfoState& lfo) {
  const WaveSlot* slot = wave_slot(waves, wave);
  if (slot->end_mode == 0) return false;
  if (slot->end_mode == 1)
    lfo.phase = slot->loop_pos;
  else if (slot->end_mode == 2)
    lfo.phase = 2 - lfo.phase;  // read back down
  return true;
}

// The software pitch LFO, whose value is the LFO bend component. Ramps
// (sawtooth 0, triangle 2, one-shot 3) move by a split slope each clock, the
// square (1) toggles, user waves (8..31) step through their samples.

// Depth in 1/64 semitone (mode 1) becomes bend units.
[[gnu::always_inline]] inline int32_t pitch_depth(const ClockState& m) {
  return m.pm_mode == kLfoSixtyFourths ? sixty_fourths_to_bend(m.pm_depth) : m.pm_depth;
}

template <ClockKind kClock = ClockKind::kAny, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void counted_pitch_write(const ClockInputs& k, ClockState& m, int32_t t) {
  if (write_due<is_steady(kClock)>(m.pitch_lfo.write_counter, interval_at<kClock>(k, t)))
    put_bend<is_steady(kClock), kWrites>(k, m);
}

// The slopes of a pitch ramp (waves 0, 2, 3): where it starts, and the
// sawtooth's and the triangle's turns (after a rise and after a fall).
inline void ramp_slopes(RampSlopes& r, int wave, int32_t depth, int32_t speed) {
  r.wave = wave;
  r.depth = depth;
  r.speed = speed;
  r.start = split_slope(0, depth, wave == kTriangle ? speed : 2 * speed);
  if (wave == kSawtooth) {
    r.turns[0] = split_slope(-depth, depth, 4 * speed);
  } else if (wave == kTriangle) {
    r.turns[0] = split_slope(0, -2 * depth, 2 * speed);
    r.turns[1] = split_slope(0, 2 * depth, 2 * speed);
  }
}

// The slope a ramp starts with and the one a sawtooth or triangle turns to,
// for its depth now (a table point may have changed it).
[[gnu::always_inline]] inline Slope start_slope(const ClockInputs& k, int32_t depth) {
  if (depth == k.ramp.depth) return k.ramp.start;
  RampSlopes r;
  ramp_slopes(r, k.pm_wave, depth, k.pm_speed);
  return r.start;
}
[[gnu::always_inline]] inline Slope turn_slope(const ClockInputs& k, int32_t depth, int8_t sign) {
  // Chosen by a test, not an index, so that the span's copy of the inputs
  // can live in registers.
  const bool first = k.pm_wave == kSawtooth || sign > 0;
  if (depth == k.ramp.depth) {
    if (first) return k.ramp.turns[0];
    return k.ramp.turns[1];
  }
  RampSlopes r;
  ramp_slopes(r, k.pm_wave, depth, k.pm_speed);
  return first ? r.turns[0] : r.turns[1];
}

template <ClockKind kClock = ClockKind::kAny, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void pitch_ramp(const ClockInputs& k, ClockState& m, int32_t t) {
  LfoState& lfo = m.pitch_lfo;
  const int32_t speed = k.pm_speed;
  if (!is_quiet(kClock) && lfo.threshold == 0) {
    lfo.threshold = k.pm_wave == kTriangle ? speed : 2 * speed;
    lfo.increment = start_slope(k, pitch_depth(m));
    lfo.fraction = 0;
  }
  counted_pitch_write<kClock, kWrites>(k, m, t);
  if (lfo.step_counter >= lfo.threshold) {
    // The turn: the sawtooth jumps down and rises again, the triangle goes
    // from its end to the other, the one-shot has arrived.
    lfo.fraction = 0;
    if (k.pm_wave == kSawtooth) {
      const int32_t depth = pitch_depth(m);
      lfo.increment = turn_slope(k, depth, 1);
      m.bend_lfo_offset = add16(m.bend_lfo_offset, -2 * depth);
      add_clocks(lfo.threshold, 4 * speed);
    } else if (k.pm_wave == kTriangle) {
      lfo.increment = turn_slope(k, pitch_depth(m), lfo.increment.sign);
      add_clocks(lfo.threshold, 2 * speed);
    } else {
      m.pitch_run = LfoRun::kNone;
      return;
    }
  }
  m.bend_lfo_offset = add16(m.bend_lfo_offset, ramp_change(lfo.fraction, lfo.increment));
}

[[gnu::always_inline]] inline void pitch_square(const ClockInputs& k, ClockState& m, int32_t depth) {
  LfoState& lfo = m.pitch_lfo;
  if (lfo.step_counter < lfo.threshold) return;
  put_bend(k, m);  // at every toggle, whatever the interval
  if (lfo.step_counter == 0 && lfo.threshold == 0) {
    m.bend_lfo_offset = add16(m.bend_lfo_offset, depth);
    lfo.phase += 1;
  } else {
    lfo.phase += 1;
    m.bend_lfo_offset = add16(m.bend_lfo_offset, (lfo.phase % 2 != 0) ? 2 * depth : -2 * depth);
  }
  add_clocks(lfo.threshold, 2 * k.pm_speed);
}

[[gnu::always_inline]] inline int16_t pitch_sample(const ClockInputs& k, const ClockState& m, int32_t index) {
  const int32_t v = wave_sample(*k.waves, k.pm_wave, index);
  return static_cast<int16_t>(m.pm_mode == kLfoSixtyFourths ? sixty_fourths_to_bend(v) : v);
}

[[gnu::always_inline]] inline void pitch_user_wave(const ClockInputs& k, ClockState& m, int32_t t) {
  LfoState& lfo = m.pitch_lfo;
  if (lfo.step_counter < lfo.threshold) return;
  if (lfo.phase >= 0) {
    const int32_t count = wave_count(*k.waves, k.pm_wave);
    if (lfo.phase < count) {
      m.bend_lfo_offset = pitch_sample(k, m, lfo.phase);
      counted_pitch_write(k, m, t);
    }
    add_clocks(lfo.threshold, k.pm_speed);
    lfo.phase += 1;
    if (lfo.phase == count && !wave_end(*k.waves, k.pm_wave, lfo)) m.pitch_run = LfoRun::kNone;
  } else {
    m.bend_lfo_offset = pitch_sample(k, m, -lfo.phase);
    counted_pitch_write(k, m, t);
    lfo.phase += 1;
    add_clocks(lfo.threshold, k.pm_speed);
  }
}

// kRamps: the wave is known to be a ramp.
template <bool kRamps, ClockKind kClock = ClockKind::kAny, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void pitch_lfo_clock(const ClockInputs& k, ClockState& m, int32_t t) {
  if (!is_quiet(kClock)) {
    if (m.pm_clock < m.pm_delay && m.table_state[0] == 0 && m.table_state[1] == 0) return;
    if (m.pm_clock == m.pm_delay) m.pitch_lfo.write_counter = 0;
  }
  if (!kRamps && k.pm_wave == kSquare)
    pitch_square(k, m, pitch_depth(m));
  else if (!kRamps && k.pm_wave >= kFirstUserWave)
    pitch_user_wave(k, m, t);
  else
    pitch_ramp<kClock, kWrites>(k, m, t);
  add_clocks(m.pitch_lfo.step_counter, 1);
}

// The software amplitude LFO: its value am_value (0..127) goes out on the
// amplitude controller. Ramps run downward from am_center for a positive
// depth; a user wave's value is written one wave step late (the value
// computed at one step goes out at the next).

template <ClockKind kClock = ClockKind::kAny, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void counted_amp_write(const ClockInputs& k, ClockState& m, int32_t t) {
  if (write_due<is_steady(kClock)>(m.amp_lfo.write_counter, interval_at<kClock>(k, t)))
    put_amp<is_steady(kClock), kWrites>(k, m, m.amp_lfo.am_value);
}

// The wave's sample at index, negated for a depth of 0 or below.
[[gnu::always_inline]] inline int32_t amp_sample(const ClockInputs& k, const ClockState& m, int32_t index) {
  const int32_t v = wave_sample(*k.waves, k.am_wave, index);
  return m.am_depth <= 0 ? -v : v;
}

template <ClockKind kClock = ClockKind::kAny, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void amp_ramp(const ClockInputs& k, ClockState& m, int32_t t) {
  LfoState& lfo = m.amp_lfo;
  const int32_t speed = k.am_speed;
  const int32_t depth = m.am_depth;
  if (!is_quiet(kClock) && lfo.threshold == 0) {
    lfo.threshold = k.am_wave == kTriangle ? 2 * speed : 4 * speed;
    lfo.fraction = 0;
    if (depth > 0) {
      lfo.increment = split_slope(0, -depth, lfo.threshold);
      lfo.am_value = k.am_center;
    } else {
      lfo.increment = split_slope(0, -depth - 1, lfo.threshold);
      lfo.am_value = clamp7(k.am_center + depth);
    }
  }
  counted_amp_write<kClock, kWrites>(k, m, t);
  // On a moving clock the ramp neither turns nor meets the clamp (see
  // moving_clocks).
  constexpr bool kMoving = value_new(kWrites);
  if (!kMoving && lfo.step_counter >= lfo.threshold) {
    lfo.fraction = 0;
    if (k.am_wave == kSawtooth) {
      lfo.am_value = clamp7(lfo.am_value + depth);
      add_clocks(lfo.threshold, 4 * speed);
    } else if (k.am_wave == kTriangle) {
      lfo.increment.whole = static_cast<int16_t>(-lfo.increment.whole);
      lfo.increment.sign = static_cast<int8_t>(-lfo.increment.sign);
      add_clocks(lfo.threshold, 2 * speed);
    } else {
      m.amp_run = LfoRun::kNone;  // the one-shot has arrived
      return;
    }
  }
  const int32_t value = lfo.am_value + ramp_change(lfo.fraction, lfo.increment);
  lfo.am_value = kMoving ? static_cast<uint8_t>(value) : clamp7(value);
}

[[gnu::always_inline]] inline void amp_square(const ClockInputs& k, ClockState& m) {
  LfoState& lfo = m.amp_lfo;
  if (2 * static_cast<int64_t>(k.am_speed) * lfo.phase > lfo.step_counter) return;
  put_amp(k, m, lfo.am_value);
  lfo.phase += 1;
  lfo.am_value = clamp7(lfo.phase % 2 != 0 ? lfo.am_value + m.am_depth : lfo.am_value - m.am_depth);
}

[[gnu::always_inline]] inline void amp_user_wave(const ClockInputs& k, ClockState& m, int32_t t) {
  LfoState& lfo = m.amp_lfo;
  if (lfo.step_counter < lfo.threshold) return;
  if (lfo.phase >= 0) {
    const int32_t count = wave_count(*k.waves, k.am_wave);
    if (lfo.phase < count) counted_amp_write(k, m, t);
    lfo.am_value = clamp7(k.am_center + amp_sample(k, m, lfo.phase));
    add_clocks(lfo.threshold, k.am_speed);
    lfo.phase += 1;
    if (lfo.phase == count && !wave_end(*k.waves, k.am_wave, lfo)) m.amp_run = LfoRun::kNone;
  } else {
    counted_amp_write(k, m, t);
    lfo.am_value = clamp7(k.am_center + wave_sample(*k.waves, k.am_wave, -lfo.phase));
    lfo.phase += 1;
    add_clocks(lfo.threshold, k.am_speed);
  }
}

template <bool kRamps, ClockKind kClock = ClockKind::kAny, KnownWrites kWrites = KnownWrites::kTested>
[[gnu::always_inline]] inline void amp_lfo_clock(const ClockInputs& k, ClockState& m, int32_t t) {
  if (!is_quiet(kClock) && m.am_clock < m.am_delay) {
    put_amp(k, m, k.am_center);
    return;
  }
  if (!is_quiet(kClock) && m.am_clock == m.am_delay) {
    m.amp_lfo.write_counter = 0;
    if (!kRamps && k.am_wave >= kFirstUserWave)
      m.amp_lfo.am_value = clamp7(k.am_center + amp_sample(k, m, wave_position(m.amp_lfo.phase)));
  }
  if (!kRamps && k.am_wave == kSquare)
    amp_square(k, m);
  else if (!kRamps && k.am_wave >= kFirstUserWave)
    amp_user_wave(k, m, t);
  else
    amp_ramp<kClock, kWrites>(k, m, t);
  add_clocks(m.amp_lfo.step_counter, 1);
}

// The fade. The level (0..128) moves one unit every 256 / fade_speed2
// clocks and is written at most once per change: scaled into the volume
// controller (only once the track has written a volume), or as a
// master-volume exclusive message chosen by the exclusive header.

[[gnu::always_inline]] inline void put_master_volume(const ClockInputs& k, ClockState& m) {
  const uint8_t* h = k.exclusive_header;
  const uint8_t l = clamp7(m.fade_level);
  int form;
  uint8_t data[4];
  if (h[0] == 0x41 && h[2] == 0x16) {
    form = 1;
    data[0] = 0x10, data[1] = 0x00, data[2] = 0x16, data[3] = l;
  } else if (h[0] == 0x41 && (h[2] == 0x42 || h[2] == 0x45)) {
    form = 1;
    data[0] = 0x40, data[1] = 0x00, data[2] = 0x04, data[3] = l;
  } else if (h[0] == 0x43) {
    form = 2;
    data[0] = 0x00, data[1] = 0x00, data[2] = 0x04, data[3] = l;
  } else {
    return;  // no master volume known for this maker or model
  }
  // Through copies, so that the state itself stays in registers.
  RunningStatus running = m.running;
  int32_t pending = m.pending_delta;
  m.p += write_exclusive(running, m.p, pending, h, data, 4, form, k.running_status_mode);
  m.running = running;
  m.pending_delta = pending;
}

[[gnu::always_inline]] inline void fade_clock(const ClockInputs& k, ClockState& m) {
  if (m.fade_delay > 0) {
    m.fade_delay -= 1;
    return;
  }
  m.fade_fraction = static_cast<uint16_t>(m.fade_fraction + k.fade_speed2);
  if (m.fade_fraction <= 255) return;
  m.fade_fraction = static_cast<uint16_t>(m.fade_fraction - 256);
  m.fade_level = add16(m.fade_level, k.fade_state);
  if (m.fade_level > 128) {
    m.fade_level = 128;
    return;
  }
  if (k.fade_kind != kFadeVolume) {
    put_master_volume(k, m);
    return;
  }
  const uint8_t v = clamp7((static_cast<int32_t>(m.fade_level) * k.volume) >> 7);
  if (!volume_written(m.controllers)) return;
  // Through copies, as for the master volume.
  RunningStatus running = m.running;
  ControllerMemory controllers = m.controllers;
  int32_t pending = m.pending_delta;
  m.p += write_volume(running, controllers, m.p, pending, v, k.channel);
  m.running = running;
  m.controllers = controllers;
  m.pending_delta = pending;
}

// A fade-out at its end: the rest of the span passes silently.
[[gnu::always_inline]] inline bool fade_out_done(const ClockInputs& k, const ClockState& m) {
  return m.fade_level <= 0 && k.fade_state == kFadeOut;
}

// The steps a loop is compiled for. A loop for a set of the first four runs
// the LFOs as software ramps only, and its table points can only write the
// pressure; kLiveAll has every step in. The fade and the pressure points
// share one: both write seldom, so a loop with them in tests on each clock
// which of the two is on, and the loops stay half as many.
inline constexpr unsigned kLiveSlide = 1;
inline constexpr unsigned kLivePitch = 2;
inline constexpr unsigned kLiveAmp = 4;
inline constexpr unsigned kLiveFadeOrPressure = 8;
inline constexpr unsigned kLiveAll = 16;

// Most bytes a quiet clock writes: a slide bend, an LFO bend, an amplitude
// controller, a volume or master-volume message and a pressure.
inline constexpr int64_t kQuietClockBytes = 64;

// How many clocks from t on (at most to `last`) are quiet for the loop of
// kLive: the live steps are past their delays, the ramps have started, a
// one-shot does not arrive, it is not the span's last clock (unless every
// clock writes), no clock counter can wrap, and each clock finds the room it
// needs below room_end. A pressure point may fall on a quiet clock: it
// changes nothing the other steps look at. 0 when clock t is not.
template <unsigned kLive>
[[gnu::always_inline]] inline int32_t quiet_clocks(const ClockInputs& k, const ClockState& m,
                                                   int32_t t, int32_t last,
                                                   const uint8_t* room_end) {
  // At a write interval of 1 the last clock is like any other.
  const int64_t end = k.bend_interval == 1 ? k.end : static_cast<int64_t>(k.end) - 1;
  int64_t n = std::min<int64_t>(last, end) - t + 1;
  n = std::min<int64_t>(n, (room_end - m.p) / kQuietClockBytes + 1);
  if ((kLive & kLiveSlide) && k.slide.slide_delay >= t) return 0;
  if (kLive & kLivePitch) {
    if (m.pm_clock <= m.pm_delay || m.pitch_lfo.threshold == 0) return 0;
    n = std::min<int64_t>(n, int64_t{INT32_MAX} - m.pm_clock);
    if (k.pm_wave == kOneShot)
      n = std::min<int64_t>(n, int64_t{m.pitch_lfo.threshold} - m.pitch_lfo.step_counter);
  }
  if (kLive & kLiveAmp) {
    if (m.am_clock <= m.am_delay || m.amp_lfo.threshold == 0) return 0;
    n = std::min<int64_t>(n, int64_t{INT32_MAX} - m.am_clock);
    if (k.am_wave == kOneShot)
      n = std::min<int64_t>(n, static_cast<int64_t>(m.amp_lfo.threshold) - m.amp_lfo.step_counter);
  }
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

// The most a slope moves its ramp in one clock, either way.
inline int32_t largest_step(const Slope& inc) {
  const int32_t a = inc.whole < 0 ? -inc.whole : inc.whole;
  const int32_t b = inc.whole + inc.sign < 0 ? -(inc.whole + inc.sign) : inc.whole + inc.sign;
  return a > b ? a : b;
}

// How many of the next n quiet clocks are also steady: every live step with
// a write counter writes on every clock (an interval of 1, the counters in
// range), each delta takes one byte, and the bends are unscaled and their sum stays
// within the bend's range, where neither the 16 bits of the components nor
// the clamp change it. Then neither the write counters nor the writers need
// test any of that. Bends alone (the loop is one for the slide, the pitch
// LFO or both) under running status after a bend also keep its status. A
// sawtooth's jump is not counted on: its turn ends the clocks. -1 when the
// next clock is not steady but may make the ones after it so (the first
// bend after other events). The fade and the pressure points write through
// the ordinary writers on steady clocks too.
template <unsigned kLive>
[[gnu::always_inline]] inline int32_t steady_clocks(const ClockInputs& k, const ClockState& m,
                                                    int32_t n) {
  constexpr bool kBends = (kLive & (kLiveSlide | kLivePitch)) != 0;
  constexpr bool kBendsAlone = (kLive & ~(kLiveSlide | kLivePitch)) == 0;
  if (k.bend_interval != 1 || m.pending_delta < 0 || m.pending_delta >= 0x80) return 0;
  if (((kLive & kLivePitch) && m.pitch_lfo.write_counter < 0) ||
      ((kLive & kLiveAmp) && m.amp_lfo.write_counter < 0) ||
      ((kLive & kLiveSlide) && m.slide_write_counter == 0xFF))
    return 0;
  if (kBends && m.controllers.bend_scaling != 0) return 0;
  if (kBendsAlone && m.running.status_mode == 0xFF) return 0;
  if (kBendsAlone && m.running.last_status != 0xE0 + k.channel) return -1;
  int64_t clocks = std::min<int64_t>(n, 0x80 - m.pending_delta);
  if (!kBends) return static_cast<int32_t>(clocks);
  int64_t step = 0;  // the most the sum moves in a clock
  if (kLive & kLivePitch) {
    int32_t lfo_step = largest_step(m.pitch_lfo.increment);
    if (k.pm_wave == kSawtooth) {
      clocks = std::min<int64_t>(clocks, int64_t{m.pitch_lfo.threshold} - m.pitch_lfo.step_counter);
    } else if (k.pm_wave == kTriangle) {
      lfo_step = std::max(lfo_step, std::max(largest_step(k.ramp.turns[0]), largest_step(k.ramp.turns[1])));
    }
    step += lfo_step;
  }
  if (kLive & kLiveSlide) {
    const int32_t plain = static_cast<int16_t>(k.slide.slide_amount);
    const int32_t carried = static_cast<int16_t>(k.slide.slide_amount + k.slide.slide_mode);
    step += std::max(plain < 0 ? -plain : plain, carried < 0 ? -carried : carried);
  }
  const int64_t start = std::abs(int64_t{k.fixed_bend}) + std::abs(int64_t{m.bend_slide_offset}) +
                        std::abs(int64_t{m.bend_lfo_offset});
  if (start > 8191) return 0;
  if (step > 0) clocks = std::min<int64_t>(clocks, (8191 - start) / step);
  return clocks > 0 ? static_cast<int32_t>(clocks) : 0;
}

// The loops whose steady clocks can also be moving ones: the slide or the
// pitch LFO or both, alone or with the amplitude LFO, which may come with
// the fade and the pressure points. Each clock writes the slide's bend, the
// LFO's bend and the controller, of those that are in.
template <unsigned kLive>
inline constexpr bool kMovingLoop =
    kLive != kLiveAll && (kLive & (kLiveSlide | kLivePitch)) != 0 &&
    ((kLive & kLiveAmp) != 0 || (kLive & kLiveFadeOrPressure) == 0);

// Whether a ramp moves its value on every clock: neither of its steps, the
// whole part alone or with the sign, is 0. The two then have one sign.
[[gnu::always_inline]] inline bool moves_every_clock(const Slope& inc) {
  return inc.whole != 0 && inc.whole + inc.sign != 0;
}

// How many of the next n steady clocks (see steady_clocks) are also moving,
// for a loop of kMovingLoop: each bend and the controller value differ from
// the one written before them, so all are written on every clock. A bend
// after a bend keeps the status (running status on); the first bend after
// the controller, a volume or a pressure, and the controller after a bend,
// write theirs. That holds on the first clock when its first bend and value
// differ from those written last, and, with the controller in, the last
// status from the bend's; on the clocks after it when the slide and the
// ramps that are in move on every clock (each bend then differs from the one
// before it by a move) and the amplitude value does not meet its clamp (the
// bend's range is steady_clocks'). A fade that writes the master volume,
// which may end running status, has none. The amplitude ramp neither turns
// nor meets its clamp on them; the pitch ramp's turn ends them after the
// clock it comes on, which writes before it, unless it is the triangle's and
// its slopes after the turns move on every clock too. 0 when the next clock
// is not moving; -1 when it is an amplitude turn, after which the clocks may
// be moving again.
template <unsigned kLive>
[[gnu::always_inline]] inline int32_t moving_clocks(const ClockInputs& k, const ClockState& m,
                                                    int32_t n) {
  static_assert(kMovingLoop<kLive>);
  constexpr bool kSlide = (kLive & kLiveSlide) != 0;
  constexpr bool kPitch = (kLive & kLivePitch) != 0;
  constexpr bool kAmp = (kLive & kLiveAmp) != 0;
  const LfoState& pitch = m.pitch_lfo;
  const LfoState& amp = m.amp_lfo;
  const int16_t sum = static_cast<int16_t>(k.fixed_bend + m.bend_slide_offset + m.bend_lfo_offset);
  if (sum == m.controllers.last_bend) return 0;
  if (kSlide) {
    const int16_t plain = static_cast<int16_t>(k.slide.slide_amount);
    const int16_t carried = static_cast<int16_t>(k.slide.slide_amount + k.slide.slide_mode);
    if (plain == 0 || carried == 0) return 0;
  }
  if (kPitch && !moves_every_clock(pitch.increment)) return 0;
  int64_t clocks = n;
  if constexpr (kAmp) {
    if (amp.am_value == m.controllers.last_controller_value ||
        m.running.last_status == 0xE0 + k.channel || !moves_every_clock(amp.increment))
      return 0;
    if (kSlide && kPitch && m.running.status_mode == 0xFF) return 0;
    if ((kLive & kLiveFadeOrPressure) && k.fade_state != kFadeNone && k.fade_kind != kFadeVolume)
      return 0;
    clocks = std::min<int64_t>(clocks, static_cast<int64_t>(amp.threshold) - amp.step_counter);
    if (clocks <= 0) return clocks == 0 ? -1 : 0;
    // Each clock steps the value by at most `most`, one way.
    const int32_t a = amp.increment.whole;
    const int32_t b = a + amp.increment.sign;
    const int32_t most = std::max(a < 0 ? -a : a, b < 0 ? -b : b);
    clocks = std::min<int64_t>(clocks, (a > 0 ? 127 - amp.am_value : amp.am_value) / most);
  }
  if constexpr (kPitch) {
    const bool turns_move = k.pm_wave == kTriangle && pitch_depth(m) == k.ramp.depth &&
                            moves_every_clock(k.ramp.turns[0]) &&
                            moves_every_clock(k.ramp.turns[1]);
    if (!turns_move)
      clocks = std::min<int64_t>(clocks,
                                 static_cast<int64_t>(pitch.threshold) - pitch.step_counter + 1);
  }
  return clocks > 0 ? static_cast<int32_t>(clocks) : 0;
}

// Copies what the loop for the steps of kLive reads or changes of a span's
// state: a loop works on a copy of its own, kept in registers, and copies
// only these in and back.
template <unsigned kLive>
[[gnu::always_inline]] inline void copy_live(ClockState& to, const ClockState& from) {
  to.p = from.p;
  to.pending_delta = from.pending_delta;
  to.running = from.running;
  to.controllers = from.controllers;
  to.pm_clock = from.pm_clock;
  to.am_clock = from.am_clock;
  to.keyon_clock = from.keyon_clock;
  if constexpr ((kLive & (kLiveSlide | kLivePitch)) != 0) {
    to.bend_slide_offset = from.bend_slide_offset;  // both are in every bend
    to.bend_lfo_offset = from.bend_lfo_offset;
  }
  if constexpr ((kLive & kLiveSlide) != 0) {
    to.slide_write_counter = from.slide_write_counter;
    to.slide_fraction = from.slide_fraction;
  }
  if constexpr ((kLive & kLivePitch) != 0) {
    to.pitch_lfo = from.pitch_lfo;
    to.pm_depth = from.pm_depth;
    to.pm_delay = from.pm_delay;
    to.pm_mode = from.pm_mode;
    to.pitch_run = from.pitch_run;
    to.table_state[0] = from.table_state[0];
    to.table_state[1] = from.table_state[1];
  }
  if constexpr ((kLive & kLiveAmp) != 0) {
    to.amp_lfo = from.amp_lfo;
    to.am_depth = from.am_depth;
    to.am_delay = from.am_delay;
    to.amp_run = from.amp_run;
  }
  if constexpr ((kLive & kLiveFadeOrPressure) != 0) {
    to.fade_level = from.fade_level;
    to.fade_fraction = from.fade_fraction;
    to.fade_delay = from.fade_delay;
    to.point = from.point;
    to.last_pressure = from.last_pressure;
    to.table_state[2] = from.table_state[2];
  }
}

// How a clock ends.
enum class ClockEnd : uint8_t { kGoOn, kStopped, kSpanDone };

// One clock with the steps of kLive compiled in; each still tests what it
// tests on every clock. kStopped: an LFO stopped on it, so the span's live
// steps have changed; kSpanDone: a fade-out ended on it, and the rest of the
// span has passed.
//
// A loop compiled for a set of live steps is entered only when they are
// live: the LFOs of its set armed and running as software ramps, the slide
// on. Of these, only an LFO's run changes during the loop (it stops, and the
// loop ends), so the loop does not test them again. A loop with the fade or
// the pressure points in tests on each clock which of them is on.
//
// kClock: the kind of clock it is known to be (see ClockKind). On a quiet
// one an LFO's turn may come, but not a one-shot's arrival.
template <unsigned kLive, ClockKind kClock = ClockKind::kAny>
[[gnu::always_inline]] inline ClockEnd run_clock(const ClockInputs& k, ClockState& m, int32_t t) {
  constexpr bool kAll = kLive == kLiveAll;
  constexpr bool kSteady = is_steady(kClock);
  constexpr bool kMoving = is_moving(kClock);
  static_assert(!(kAll && is_quiet(kClock)));
  static_assert(!kMoving || kMovingLoop<kLive>);
  constexpr bool kSlide = kAll || (kLive & kLiveSlide);
  constexpr bool kPitch = kAll || (kLive & kLivePitch);
  constexpr bool kAmp = kAll || (kLive & kLiveAmp);
  constexpr bool kFadeOrPressure = kAll || (kLive & kLiveFadeOrPressure);
  if (kAll && m.keying && t == m.next_keyon) key_ons(k.keys, m, t);
  if (kFadeOrPressure && k.tables_live) table_point<!kAll>(k, m, t);
  // Under running status after a bend, bends alone keep its status. On a
  // moving clock every value is new; a bend after a bend keeps its status,
  // the first bend after the controller and the controller do not.
  constexpr bool kBendsAlone = (kLive & ~(kLiveSlide | kLivePitch)) == 0;
  constexpr KnownWrites kWrites =
      kSteady && kBendsAlone ? KnownWrites::kSameStatus : KnownWrites::kTested;
  constexpr KnownWrites kBendAfterBend = kMoving ? KnownWrites::kNewSameStatus : kWrites;
  constexpr KnownWrites kFirstBend = kMoving && !kBendsAlone ? KnownWrites::kNew : kBendAfterBend;
  constexpr KnownWrites kLfoBend = kSlide ? kBendAfterBend : kFirstBend;
  constexpr KnownWrites kAmpWrites = kMoving ? KnownWrites::kNew : kWrites;
  if (kSlide && (!kAll || k.slide_live)) slide_clock<kClock, kFirstBend>(k, m, t);
  ClockEnd end = ClockEnd::kGoOn;
  if ((kPitch || kAmp) && (!kAll || m.lfo_armed)) {
    if (kAll) controller_lfos(k, m, t);
    if (kPitch && (!kAll || m.pitch_run == LfoRun::kSoftware)) {
      pitch_lfo_clock<!kAll, kClock, kLfoBend>(k, m, t);
      if (m.pitch_run == LfoRun::kNone) end = ClockEnd::kStopped;
    }
    if (kAmp && (!kAll || m.amp_run == LfoRun::kSoftware)) {
      amp_lfo_clock<!kAll, kClock, kAmpWrites>(k, m, t);
      if (m.amp_run == LfoRun::kNone) end = ClockEnd::kStopped;
    }
  }
  if (kFadeOrPressure && k.fade_state != kFadeNone) {
    fade_clock(k, m);
    if (fade_out_done(k, m)) {
      m.pending_delta += k.end - t + 1;
      return ClockEnd::kSpanDone;
    }
  }
  m.pending_delta += 1;
  add_clocks(m.pm_clock, 1);
  add_clocks(m.am_clock, 1);
  add_clocks(m.keyon_clock, 1);
  return end;
}

}  // namespace kelvo::internal
