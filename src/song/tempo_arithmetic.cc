// Integer arithmetic as the driver does it. A timer value v stands for
// 4882 / (256 - v) BPM with timer B and 78125 / (1024 - v) with timer A.
//
// Clamping: a BPM is kept in 1..60000000, so that a quarter note lasts at
// least one microsecond and nothing divides by zero; a timer value is kept
// where its BPM is at least 1 and its divisor positive: -4626..255 for
// timer B, -77101..1023 for timer A. Values inside these ranges are used as
// they are.
#include "song/tempo_arithmetic.h"

#include "song/tempo_math.h"

namespace kelvo::internal {

namespace {

constexpr int64_t kMaxBpm = 60000000;

int32_t clamp_bpm(int64_t b) {
  if (b < 1) return 1;
  if (b > kMaxBpm) return static_cast<int32_t>(kMaxBpm);
  return static_cast<int32_t>(b);
}

int32_t clamp_timer(int64_t v, bool timer_a) {
  int64_t lo = timer_a ? 1024 - 78125 : 256 - 4882;
  int64_t hi = timer_a ? 1023 : 255;
  if (v < lo) return static_cast<int32_t>(lo);
  if (v > hi) return static_cast<int32_t>(hi);
  return static_cast<int32_t>(v);
}

int32_t timer_of_bpm(int32_t b, bool timer_a) {
  int64_t v = timer_a ? 1024 - 78125 / b : 256 - (78125 / b) / 16;
  return clamp_timer(v, timer_a);
}

int32_t bpm_of_timer(int32_t v, bool timer_a) {
  return timer_a ? 78125 / (1024 - v) : 4882 / (256 - v);
}

int32_t timer_microseconds(int32_t v, bool timer_a) {
  if (timer_a) return 60000000 / (78125 / (1024 - v));
  return static_cast<int32_t>((256 - static_cast<int64_t>(v)) * 12288);
}

}  // namespace

int32_t apply_tempo_record(const ConversionContext& ctx, TempoState& st, const TempoRecord& r,
                           bool timer_a) {
  switch (r.kind) {
    case 0:
      st.bpm = clamp_bpm(r.value);
      st.timer = timer_of_bpm(st.bpm, timer_a);
      break;
    case 1:
      st.bpm = clamp_bpm(static_cast<int64_t>(st.bpm) + r.value);
      st.timer = timer_of_bpm(st.bpm, timer_a);
      break;
    case 2:
      st.timer = clamp_timer(r.value, timer_a);
      st.bpm = bpm_of_timer(st.timer, timer_a);
      break;
    case 3:
      st.timer = clamp_timer(static_cast<int64_t>(st.timer) + r.value, timer_a);
      st.bpm = bpm_of_timer(st.timer, timer_a);
      break;
    default:
      break;
  }
  if (r.kind == 2 || r.kind == 3) return timer_microseconds(st.timer, timer_a);
  return tempo_microseconds(ctx, st.bpm);
}

}  // namespace kelvo::internal
