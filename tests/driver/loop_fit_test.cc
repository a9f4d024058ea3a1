#include "driver/loop_fit.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace kelvo::internal;

namespace {

TEST(LoopFit, TracksAreFittedToTheLongest) {
  // Track 1: [do] at 192, first [loop] at 960; track 2: [do] at 0, [loop] at
  // 384; loop count 2.
  const int32_t start[] = {0, 192, 0};
  const int32_t end[] = {0, 960, 384};
  int32_t target = loop_target_time(start, end, 2, 2);
  EXPECT_EQ(target, 1728);
  LoopFit one = fit_loop(target, 192, 960, 2, 0);
  EXPECT_EQ(one.loop_count, 2);
  EXPECT_EQ(one.fade_delay, 0);
  LoopFit two = fit_loop(target, 0, 384, 2, 0);
  EXPECT_EQ(two.loop_count, 4);
  EXPECT_EQ(two.fade_delay, 192);
  // The command line's fade delay is added before dividing.
  LoopFit delayed = fit_loop(target, 0, 384, 2, 100);
  EXPECT_EQ(delayed.loop_count, 4);
  EXPECT_EQ(delayed.fade_delay, 292);
}

TEST(LoopFit, WithoutLoopsThereIsNoTarget) {
  const int32_t zero[] = {0, 0, 0, 0};
  EXPECT_EQ(loop_target_time(zero, zero, 3, 2), 0);
  LoopFit none = fit_loop(500, 0, 0, 3, 7);
  EXPECT_EQ(none.loop_count, 3);
  EXPECT_EQ(none.fade_delay, 7);
}

TEST(LoopFit, NegativeSpanDividesTowardZero) {
  // A [do] at 300 without a [loop]: the span is -300.
  LoopFit f = fit_loop(1728, 300, 0, 2, 0);
  EXPECT_EQ(f.loop_count, -4);   // 1428 / -300
  EXPECT_EQ(f.fade_delay, 228);  // remainder takes the sign of 1428
  LoopFit g = fit_loop(0, 300, 0, 2, 0);
  EXPECT_EQ(g.loop_count, 1);    // -300 / -300
  EXPECT_EQ(g.fade_delay, 0);
}

TEST(LoopFit, ExtremeValuesWrapInsteadOfOverflowing) {
  const int32_t start[] = {0, 0};
  const int32_t end[] = {0, 1 << 20};
  // (2^20 * 2^12) wraps to 2^32 = 0, so no track is longer than 0.
  EXPECT_EQ(loop_target_time(start, end, 1, 1 << 12), 0);
  LoopFit f = fit_loop(INT32_MIN, 0, -1, 0, 0);  // INT32_MIN / -1 wraps
  EXPECT_EQ(f.loop_count, INT32_MIN);
  EXPECT_EQ(f.fade_delay, 0);
}

}  // namespace
