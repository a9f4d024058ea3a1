/*
 * Checks the ramp arithmetic against worked values, with no rig or context. A slope is a signed
 * whole step per clock plus a fraction in 256ths, whose carry adds `sign`, so a falling ramp still
 * has a positive fraction. Further tests pin a step's eight time points and the bend for a
 * semitone distance.
 */
#include "shaping/slope.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kelvo::internal;

namespace {

TEST(SplitSlope, WholePartTruncatesAndTheFractionRoundsUp) {
  struct Case {
    int32_t from, to, n;
    int16_t whole;
    uint8_t fraction;
    int8_t sign;
  } cases[] = {
      {0, 683, 6, 113, 214, 1},  // 113 + 5/6
      {0, -1366, 12, -113, 214, -1},
      {0, 10, 4, 2, 128, 1},
      {-683, 683, 24, 56, 235, 1},  // 1366 = 24 * 56 + 22
      {5, 5, 3, 0, 0, 1},
      {0, -3, 3, -1, 0, -1},
      {0, 1, 256, 0, 1, 1},
      {0, 300, 301, 0, 256 - 1, 1},  // 255.15 rounds up to 256: carried below
  };
  for (const Case& c : cases) {
    Slope s = split_slope(c.from, c.to, c.n);
    // This row's own 0 and 255 are never compared, since the carry makes them 1 and 0.
    if (c.n == 301) {
      EXPECT_EQ(s.whole, 1) << "a rounded fraction of 256 is carried into the whole part";
      EXPECT_EQ(s.fraction, 0);
      continue;
    }
    EXPECT_EQ(s.whole, c.whole) << c.from << ".." << c.to << "/" << c.n;
    EXPECT_EQ(s.fraction, c.fraction) << c.from << ".." << c.to << "/" << c.n;
    EXPECT_EQ(s.sign, c.sign) << c.from << ".." << c.to << "/" << c.n;
  }
}

TEST(SplitSlope, LongRampsStayWithinAUnitPer256ClocksOfTheirEnd) {
  for (int32_t n : {257, 300, 1000, 5000}) {
    for (int32_t d : {1, 255, 299, 683, -683, 4000, -8000}) {
      Slope s = split_slope(0, d, n);
      int64_t value = 0, fraction = 0;
      for (int32_t i = 0; i < n; ++i) {
        value += s.whole;
        fraction += s.fraction;
        if (fraction > 255) fraction -= 256, value += s.sign;
      }
      // Rounding up gains under 1/256 per clock, so the drift grows with n: 299 over 300 clocks
      // becomes a step of 1 and ends at 300.
      EXPECT_LE(std::abs(value - d), n / 256 + 1) << d << "/" << n;
    }
  }
}

// With n = 0 there is nothing to divide by, so the whole distance becomes one step.
TEST(SplitSlope, NoClocksJumpsAtOnce) {
  Slope s = split_slope(0, 100, 0);
  EXPECT_EQ(s.whole, 100);
  EXPECT_EQ(s.fraction, 0);
}

TEST(TimePoints, DivideTheStepIntoEightWithCarries) {
  struct Case {
    int32_t tie_time, step;
    int32_t points[8];
  } cases[] = {
      {0, 15, {0, 2, 4, 6, 8, 10, 12, 14}},
      {0, 64, {0, 8, 16, 24, 32, 40, 48, 56}},
      {96, 48, {96, 102, 108, 114, 120, 126, 132, 138}},
      {0, 1, {0, 0, 0, 1, 1, 1, 1, 2}},
      {10, 12, {10, 12, 14, 16, 18, 20, 22, 24}},  // the carry starts one fraction early
  };
  for (const Case& c : cases) {
    int32_t p[8];
    compute_time_points(c.tie_time, c.step, p);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], c.points[i]) << "step " << c.step << " point " << i;
  }
}

// 4 * 683 gives 2732, but 12 * 683 = 8196 exceeds the bend range and stops at 8191.
TEST(LegatoBend, IsTheSemitoneTableClampedAtItsEnds) {
  EXPECT_EQ(legato_bend(0), 0);
  EXPECT_EQ(legato_bend(4), 2732);
  EXPECT_EQ(legato_bend(-1), -683);
  EXPECT_EQ(legato_bend(12), 8191);
  EXPECT_EQ(legato_bend(-12), -8192);
  EXPECT_EQ(legato_bend(40), 8191);
  EXPECT_EQ(legato_bend(-200), -8192);
}

}  // namespace
