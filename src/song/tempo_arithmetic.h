// The tempo state of the merge and the arithmetic of the four tempo record
// kinds under the driver's two timers.
#pragma once

#include <cstdint>

#include "base/records.h"

namespace kelvo::internal {

struct ConversionContext;

struct TempoState {
  int32_t bpm = 120;
  int32_t timer = 0;
};

// Applies one record to the state and returns the microseconds per quarter
// note of the tempo event it becomes (a BPM is rounded under -U, as the
// context says). States that would divide by zero or give no positive tempo
// are clamped (see the .cc).
int32_t apply_tempo_record(const ConversionContext& ctx, TempoState& st, const TempoRecord& r,
                           bool timer_a);

}  // namespace kelvo::internal
