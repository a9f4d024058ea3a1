// Reading user-wave samples for the LFOs.
#pragma once

#include <cstdint>

#include "base/wave_table.h"

namespace kelvo::internal {

// Sample `index` of wave `wave`. Where the wave has no sample there (a
// stopped or reflected wave past its ends) the nearest end sample is read, so
// a wave holds the value it ended on; a wave with no samples (never
// registered) reads 0, the rest position.
int16_t wave_sample(const WaveTable& waves, int wave, int32_t index);
// The sample index an LFO phase stands for: a negative phase reads the wave
// backwards.
inline int32_t wave_position(int32_t phase) { return phase >= 0 ? phase : -phase; }
// Samples in the wave's slot (0 for a number without one).
int32_t wave_count(const WaveTable& waves, int wave);

}  // namespace kelvo::internal
