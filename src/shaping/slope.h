// Integer ramps and the note's time grid.
#pragma once

#include <cstdint>

#include "shaping/engine_state.h"

namespace kelvo::internal {

// The per-clock change that goes from `from` to `to` in n clocks: a whole
// part truncated toward zero, a fraction in 1/256 rounded up, and the sign
// the fraction carries. A rounded fraction of 256 (only possible beyond 256
// clocks) is carried into the whole part, so the ramp still reaches its end.
Slope split_slope(int32_t from, int32_t to, int32_t n);

// The eight clocks (on the tie base) at which the step tables apply.
void compute_time_points(int32_t tie_time, int32_t step, int32_t points[8]);

// Pitch bend of a semitone difference at a sensitivity of 12 semitones;
// differences beyond +-12 bend as far as the table reaches.
int16_t legato_bend(int32_t semitones);

}  // namespace kelvo::internal
