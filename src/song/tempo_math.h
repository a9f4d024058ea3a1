// Tempo arithmetic shared by the conductor track's initial tempo and the
// tempo changes merged into it later.
#pragma once

#include <cstdint>

#include "base/context.h"

namespace kelvo::internal {

// Microseconds per quarter note for `bpm` quarter notes per minute (bpm > 0):
// truncated, or rounded to the nearest microsecond (halves up) under -U.
inline int32_t tempo_microseconds(const ConversionContext& ctx, int32_t bpm) {
  if (ctx.tempo_rounding) return (600000000 / bpm + 5) / 10;
  return 60000000 / bpm;
}

}  // namespace kelvo::internal
