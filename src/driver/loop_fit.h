// The arithmetic of -J: every track plays its [do]...[loop] body as often as
// it takes to reach the longest track, and the part of that length a whole
// repetition cannot fill becomes its fade-out delay. Times are clocks; the
// 32-bit values wrap as the integers of the format do.
#pragma once

#include <cstdint>

namespace kelvo::internal {

// The longest track length with `loop_count` repetitions of its loop body,
// over tracks 1..count of the two tables (index 0 unused); 0 when no track
// gives a length above 0.
int32_t loop_target_time(const int32_t* loop_start_time, const int32_t* loop_end_time,
                         int32_t count, int32_t loop_count);

struct LoopFit {
  int32_t loop_count;
  int32_t fade_delay;
};

// One track's loop count and fade delay for the second pass. A track without
// a loop body (start = end) keeps the values of the command line.
LoopFit fit_loop(int32_t target_time, int32_t loop_start_time, int32_t loop_end_time,
                 int32_t loop_count, int32_t fade_delay);

}  // namespace kelvo::internal
