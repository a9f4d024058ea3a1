// The bound on the clocks a conversion steps one at a time.
#pragma once

#include <cstdint>

#include "base/cancel.h"
#include "base/context.h"
#include "base/work_bounds.h"

namespace kelvo::internal {

// Clocks one conversion may step one at a time (while a modulation, slide,
// table or fade is live), over all its tracks. A real song steps a few
// million, a long one tens of millions (eight tracks of a closing fade that
// never finishes, with a pitch LFO: 25 million); a damaged one that repeats
// long modulated notes up to the clock bound of every track would take
// minutes. Past it the conversion ends (status 1).
inline constexpr int64_t kMaxClockSteps = 40'000'000 / kWorkBoundDivisor;

[[noreturn, gnu::cold]] void too_many_clock_steps(ConversionContext& ctx);

// Counts clocks stepped one at a time; inline, as every span counts.
inline void count_clock_steps(ConversionContext& ctx, int64_t n) {
  const int64_t before = ctx.clock_steps;
  ctx.clock_steps += n;
  if (ctx.clock_steps > kMaxClockSteps) too_many_clock_steps(ctx);
  if ((before ^ ctx.clock_steps) >> 14) check_cancel(ctx);
}

}  // namespace kelvo::internal
