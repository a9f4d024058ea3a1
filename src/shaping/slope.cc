/*
 * Ramps, time points and bends come from integer arithmetic alone, with the bend table computed at
 * compile time; the functions share no state, so the order of calls is free.
 */
#include "shaping/slope.h"

#include "midi/emitters.h"

namespace kelvo::internal {

Slope split_slope(int32_t from, int32_t to, int32_t n) {
  Slope s;
  int32_t d = to - from;
  // No caller passes fewer than one clock; a ramp of none jumps at once.
  if (n <= 0) n = 1;
  s.sign = d < 0 ? -1 : 1;
  s.whole = static_cast<int16_t>(d / n);
  int32_t rest = d % n;
  if (rest < 0) rest = -rest;
  // In 64 bits because rest can come close to n, and 256 times that may not fit in 32. From 0 to
  // -10 in 3 clocks: whole -3, rest 1, 256 / 3 = 85 rounded up to 86, so three fractions add up to
  // 258 and carry the missing unit.
  int64_t scaled = static_cast<int64_t>(rest) * 256;
  int32_t fraction = static_cast<int32_t>(scaled / n) + (scaled % n != 0 ? 1 : 0);
  if (fraction >= 256) {
    s.whole = static_cast<int16_t>(s.whole + s.sign);
    fraction = 0;
  }
  s.fraction = static_cast<uint8_t>(fraction);
  return s;
}

void compute_time_points(int32_t tie_time, int32_t step, int32_t points[8]) {
  int32_t q = step / 8;
  int32_t f = (step % 8) * 64;
  int32_t fraction = f;
  points[0] = tie_time;
  for (int i = 1; i < 8; ++i) {
    points[i] = points[i - 1] + q;
    fraction += f;
    if (fraction > 255) {
      fraction -= 256;
      points[i] += 1;
    }
  }
}

static constexpr int16_t bend_entry(int i) {
  return static_cast<int16_t>(clamp_bend((i - 12) * kBendPerSemitone));
}

static constexpr int16_t bend_table[25] = {
    bend_entry(0),  bend_entry(1),  bend_entry(2),  bend_entry(3),  bend_entry(4),
    bend_entry(5),  bend_entry(6),  bend_entry(7),  bend_entry(8),  bend_entry(9),
    bend_entry(10), bend_entry(11), bend_entry(12), bend_entry(13), bend_entry(14),
    bend_entry(15), bend_entry(16), bend_entry(17), bend_entry(18), bend_entry(19),
    bend_entry(20), bend_entry(21), bend_entry(22), bend_entry(23), bend_entry(24)};

int16_t legato_bend(int32_t semitones) {
  // The limits keep the index within the table's 0..24: -12 reads entry 0, no difference entry 12,
  // and 15 the same entry 24 as 12.
  if (semitones < -12) semitones = -12;
  if (semitones > 12) semitones = 12;
  return bend_table[semitones + 12];
}

}  // namespace kelvo::internal
