// The tempo state of the merge and the arithmetic of the four tempo record
// kinds under the driver's two timers.
#pragma once

#include <cstdint>

#include "song/records.h"

struct TempoState {
  int32_t bpm = 120;
  int32_t timer = 0;
};

// Applies one record to the state and returns the microseconds per quarter
// note of the tempo event it becomes. States that would divide by zero or
// give no positive tempo are clamped (see the .cc).
int32_t apply_tempo_record(TempoState& st, const TempoRecord& r, bool timer_a, bool rounding);

// Microseconds per quarter note of a BPM, truncated or rounded.
int32_t bpm_microseconds(int32_t bpm, bool rounding);
