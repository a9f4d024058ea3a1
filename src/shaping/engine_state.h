// State of the note engine and the modulation steps that persists from note
// to note (and from track to track, except where reset). It lives in the
// conversion context, so each conversion starts from the same values.
#pragma once

#include <cstdint>

#include "shaping/note_params.h"

namespace kelvo::internal {

inline constexpr int kMaxSoundingNotes = 16;

struct NoteEngineState {
  int32_t tie_time = 0;
  int32_t legato_base_note = 0;
  uint8_t legato_pitch = 0;
  int32_t last_pm_depth = 0;
  uint8_t last_slide_mode = 0;
  uint8_t last_pm_wave = kTriangle;
  uint8_t last_am_wave = kTriangle;
  uint8_t sounding_notes[kMaxSoundingNotes + 1] = {0x80};  // ended by a byte with bit 7 set
  uint8_t wait_mode = 0;
  int32_t keyon_clock = 0;
  uint8_t lfo_armed = 0;
  int32_t pm_clock = 0;
  int32_t am_clock = 0;
  int32_t table_count_memory[3] = {};
  int8_t table_state[3] = {};
  int32_t time_points[8] = {};  // clocks (tie base) at which the step tables apply

  bool operator==(const NoteEngineState&) const = default;
};

// The per-clock change of a ramp, as split_slope gives it.
struct Slope {
  int16_t whole = 0;
  uint8_t fraction = 0;
  int8_t sign = 1;

  bool operator==(const Slope&) const = default;
};

struct LfoState {
  int32_t step_counter = 0;
  int32_t threshold = 0;
  int32_t phase = 0;
  int16_t fraction = 0;
  Slope increment;
  int32_t write_counter = 0;
  uint8_t am_value = 0;  // amplitude LFO only

  bool operator==(const LfoState&) const = default;
};

// The slopes the pitch ramp starts and turns with for one wave, depth and
// speed, kept from the span that worked them out: notes in a row mostly share
// their LFO settings. A wave of -1 holds nothing yet.
struct RampSlopes {
  int32_t wave = -1;
  int32_t depth = 0;
  int32_t speed = 0;
  Slope start;
  Slope turns[2];  // the sawtooth's; the triangle's after a rise and after a fall

  bool operator==(const RampSlopes&) const = default;
};

// How often each path of the clock loop ran, so that tests can tell that a
// path meant for a song is taken.
struct PathCounts {
  int64_t plain_notes = 0;  // notes rendered by the plain-note body
  int64_t plain_spans = 0;  // spans with nothing live, passed at once
  // Runs of clocks by the loop that took them: one compiled for a set of
  // live steps (by its bits), the last with every step in.
  int64_t runs[17] = {};
  // Stretches of quiet clocks, and of those the steady ones, in those loops.
  int64_t quiet_stretches = 0;
  int64_t steady_stretches = 0;
  int64_t moving_stretches = 0;  // of the steady ones, those also moving
};

// The engine's probes for the tests: the path counts, and a switch that
// renders every note by the general body and every clock with every step in,
// which tests compare with the bodies and loops compiled for a case. Only
// the tests' copy of the core is built with them (KELVO_ENGINE_PROBES); in
// every other build they are empty and count nothing.
struct EngineProbes {
#ifdef KELVO_ENGINE_PROBES
  bool clock_by_clock = false;
  PathCounts counts;
  void count(int64_t PathCounts::*path) { counts.*path += 1; }
  void count_run(unsigned live) { counts.runs[live] += 1; }
  bool general_only() const { return clock_by_clock; }
#else
  void count(int64_t PathCounts::*) {}
  void count_run(unsigned) {}
  static constexpr bool general_only() { return false; }
#endif
};

struct ShapingState {
  NoteEngineState engine;
  LfoState pitch_lfo;
  LfoState amp_lfo;
  uint8_t slide_write_counter = 0;
  int32_t last_pressure = 0;
  RampSlopes pitch_slopes;
  EngineProbes probes;
};

}  // namespace kelvo::internal
