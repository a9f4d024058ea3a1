#include "driver/loop_fit.h"

namespace kelvo::internal {

// Computing in 64 bits and truncating keeps the 32-bit wrap-around without
// overflowing (a loop count near 2^31, or a remainder by -1).
static int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int32_t loop_target_time(const int32_t* loop_start_time, const int32_t* loop_end_time,
                         int32_t count, int32_t loop_count) {
  int32_t target = 0;
  for (int32_t k = 1; k <= count; ++k) {
    int32_t span = wrap32(int64_t{loop_end_time[k]} - loop_start_time[k]);
    int32_t v = wrap32(int64_t{span} * loop_count + loop_start_time[k]);
    if (v > target) target = v;
  }
  return target;
}

LoopFit fit_loop(int32_t target_time, int32_t loop_start_time, int32_t loop_end_time,
                 int32_t loop_count, int32_t fade_delay) {
  int32_t span = wrap32(int64_t{loop_end_time} - loop_start_time);
  if (span == 0) return {loop_count, fade_delay};
  int32_t r = wrap32(int64_t{target_time} - loop_start_time + fade_delay);
  // Division truncates toward zero; the remainder takes the sign of r.
  return {wrap32(int64_t{r} / span), wrap32(int64_t{r} % span)};
}

}  // namespace kelvo::internal
