// The fast path of the clock loop. Most clocks of a modulated note are
// regular: no step-table point but one that only writes the pressure, no
// controller-mode change, no square toggle or user-wave step, no
// master-volume message and no end of a fade-out (a key-on clock is
// regular once render_span has keyed its notes). On those
// the steps only count, add and sometimes write one event, so they are run
// here with the whole state in locals and the events written straight into
// the room the loop keeps free. Within them, quiet stretches (no delay
// ending, no one-shot arriving; ramps may start and turn) run in a loop of
// their own per set of steps that are on. The first clock that needs
// anything else is left to the general loop in render_span, which stays the
// reference: both must give the same bytes on every clock.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/context.h"
#include "midi/emitters.h"
#include "shaping/note_call.h"
#include "shaping/slope.h"

namespace kelvo::internal {

namespace {

// Most bytes one regular clock can write: a slide bend, an LFO bend, an
// amplitude controller and a volume, each with up to four delta bytes, a
// status byte and two data bytes. The loop keeps kClockRoom free, as the
// general loop does, which is far more.
static_assert(4 * 7 <= kClockRoom);



// What stays the same during a run.
struct Fixed {
  const uint8_t* room_end;  // the write position may not pass this before a clock
  int32_t end;  // the span's last clock, on which every write is due
  int32_t interval;
  int32_t channel;
  uint8_t status_mode;
  uint8_t bend_scaling;
  int32_t fixed_bend;  // bend_base + bend_legato_offset
  int32_t slide_delay;
  uint16_t slide_amount;
  uint16_t slide_fine;
  int8_t slide_mode;
  int pitch_wave;
  bool pitch_ramp;
  int32_t pitch_speed;
  int32_t pitch_depth;  // in bend units
  const RampSlopes* pitch_slopes;  // for a live ramp
  int32_t pm_delay;
  bool pitch_waits_tables;
  int amp_wave;
  bool amp_ramp;
  int32_t amp_speed;
  int32_t amp_depth;
  int32_t amp_center;
  const RampSlopes* amp_slopes;  // for a live ramp
  int32_t am_delay;
  int amp_number;
  int16_t fade_step_whole;
  uint8_t fade_speed2;
  int8_t fade_state;
  uint8_t fade_kind;
  int32_t volume;
  // Table points that write nothing but the pressure are applied on the
  // run's clocks instead of ending the run (see Moving::point_time).
  bool pressure_live;  // the pressure table applies at its points
  const int32_t* time_points;
  const int16_t* pressure_table;
};

// The clock of no table point: no clock equals it or lies before it.
constexpr int64_t kNoPoint = INT64_MIN;

// What a run changes: the write position, the emitters' memory and the
// state of the steps.
struct Moving {
  uint8_t* p;
  int32_t pending;
  uint8_t last_status;
  int16_t last_bend;
  uint8_t last_controller;
  uint16_t last_volume;
  int16_t slide_offset;
  int16_t lfo_offset;
  LfoState pl;
  LfoState al;
  int32_t pm_clock;
  int32_t am_clock;
  int32_t keyon_clock;
  uint8_t slide_counter;
  int32_t slide_fraction;
  int32_t fade_delay;
  int16_t fade_level;
  uint16_t fade_fraction;
  bool pitch_stopped;  // a one-shot ramp arrived on the run's last clock
  bool amp_stopped;
  int point;           // the next table point
  int64_t point_time;  // its clock, or one that no later clock equals
  int32_t last_pressure;
  int8_t pressure_state;
  int64_t point_applied_at;
};

// The emitters' writers with their suppression, on the run's copies (a
// Moving or the quiet clocks' Quiet). They are inlined into the loops: a
// call would take the run's state out of the registers. kPlain: known to
// keep running status and to write bends unscaled; kShort: the delta is
// known to take one byte; kSameStatus: the status is known to be the last
// one written, under running status.
template <bool kPlain = false, bool kShort = false, bool kSameStatus = false, typename M>
[[gnu::always_inline]] inline void put_event3(M& m, const Fixed& k, int status, int data1, int data2) {
  if (kShort || static_cast<uint32_t>(m.pending) < 0x80)
    *m.p++ = static_cast<uint8_t>(m.pending);
  else
    m.p += write_vlq(m.p, m.pending);
  uint8_t s = static_cast<uint8_t>(status);
  if (!kSameStatus && (s != m.last_status || (!kPlain && k.status_mode == 0xFF))) {
    *m.p++ = s;
    m.last_status = s;
  }
  *m.p++ = static_cast<uint8_t>(data1 & 0x7F);
  *m.p++ = static_cast<uint8_t>(data2 & 0x7F);
  m.pending = 0;
}

// A two-byte event, as put_event3 writes the three-byte ones.
template <typename M>
[[gnu::always_inline]] inline void put_event2(M& m, const Fixed& k, int status, int data1) {
  if (static_cast<uint32_t>(m.pending) < 0x80)
    *m.p++ = static_cast<uint8_t>(m.pending);
  else
    m.p += write_vlq(m.p, m.pending);
  uint8_t s = static_cast<uint8_t>(status);
  if (s != m.last_status || k.status_mode == 0xFF) {
    *m.p++ = s;
    m.last_status = s;
  }
  *m.p++ = static_cast<uint8_t>(data1 & 0x7F);
  m.pending = 0;
}

// kInRange: the sum is known to stay within the bend's range, where
// neither the 16 bits nor the clamp change it.
// put_bend_sum writes a bend sum worked out beforehand.
template <bool kPlain = false, bool kShort = false, bool kInRange = false, bool kSameStatus = false,
          typename M>
[[gnu::always_inline]] inline void put_bend_sum(M& m, const Fixed& k, int16_t sum) {
  int16_t b = kInRange ? sum : static_cast<int16_t>(clamp_bend(sum));
  if (b == m.last_bend) return;
  m.last_bend = b;
  int32_t value = b;
  if (!kPlain && k.bend_scaling) value = clamp_bend(value * kBendPerSemitone / 64);
  value += 8192;
  // Within the range the value has 14 bits.
  const int high = kInRange && (kPlain || !k.bend_scaling) ? value >> 7 : (value >> 7) & 0x7F;
  put_event3<kPlain, kShort, kSameStatus>(m, k, 0xE0 + k.channel, value & 0x7F, high);
}

template <bool kPlain = false, bool kShort = false, bool kInRange = false, bool kSameStatus = false,
          typename M>
[[gnu::always_inline]] inline void put_bend(M& m, const Fixed& k) {
  // The four components add in 16 bits.
  put_bend_sum<kPlain, kShort, kInRange, kSameStatus>(
      m, k, static_cast<int16_t>(k.fixed_bend + m.slide_offset + m.lfo_offset));
}

template <bool kPlain = false, bool kShort = false, typename M>
[[gnu::always_inline]] inline void put_controller(M& m, const Fixed& k, int value) {
  uint8_t v = static_cast<uint8_t>(value);
  if (v == m.last_controller) return;
  m.last_controller = v;
  put_event3<kPlain, kShort>(m, k, 0xB0 + k.channel, k.amp_number, v);
}

template <bool kPlain = false, bool kShort = false, typename M>
[[gnu::always_inline]] inline void put_volume(M& m, const Fixed& k, uint16_t value) {
  if (value == m.last_volume) return;
  m.last_volume = value;
  put_event3<kPlain, kShort>(m, k, 0xB0 + k.channel, 7, value);
}

// One clock of the fade on copies of its state. False for a clock the
// general loop has to render (a master-volume message, the end of a
// fade-out), with nothing stored; `writes` tells whether the volume is due.
[[gnu::always_inline]] inline bool fade_clock(const Fixed& k, int32_t& delay, int16_t& level,
                                              uint16_t& fraction, bool& writes) {
  int32_t d = delay;
  int16_t l = level;
  uint16_t f = fraction;
  writes = false;
  if (d > 0) {
    d -= 1;
  } else {
    l = static_cast<int16_t>(l + k.fade_step_whole);
    f = static_cast<uint16_t>(f + k.fade_speed2);
    if (f > 255) {
      f = static_cast<uint16_t>(f - 256);
      l = static_cast<int16_t>(l + k.fade_state);
      if (l > 128)
        l = 128;
      else if (k.fade_kind != 0)
        return false;
      else
        writes = true;
    }
  }
  if (l <= 0 && k.fade_state == -1) return false;
  delay = d;
  level = l;
  fraction = f;
  return true;
}

// The volume the fade writes at its level.
[[gnu::always_inline]] inline uint16_t fade_volume(const Fixed& k, int16_t level) {
  int32_t v = (static_cast<int32_t>(level) * k.volume) >> 7;
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 127 ? 127 : v));
}

// Most bytes a quiet clock writes: a table point's pressure (its delta may
// take five bytes), a slide bend, an LFO bend, an amplitude controller and a
// volume.
constexpr int64_t kQuietClockBytes = 7 + 4 * 7;

// A ramp's step counter stays below this on quiet clocks, so that neither
// it nor the threshold of a turn can wrap there.
constexpr int64_t kQuietCounterLimit = int64_t{1} << 30;

// The thresholds a ramp starts with (a threshold of 0 is a ramp not yet
// started).
int32_t first_pitch_threshold(const Fixed& k) {
  return k.pitch_wave == 2 ? k.pitch_speed : 2 * k.pitch_speed;
}
int32_t first_amp_threshold(const Fixed& k) {
  return k.amp_wave == 2 ? 2 * k.amp_speed : 4 * k.amp_speed;
}

// How many clocks a ramp can run quietly: through its turns for the
// sawtooth and the triangle, up to its arrival for the one-shot; none at a
// speed of 0, which starts the ramp again on every clock.
int64_t quiet_ramp(int wave, const LfoState& lfo, int32_t first_threshold) {
  const int32_t threshold = lfo.threshold == 0 ? first_threshold : lfo.threshold;
  if (threshold == 0) return 0;
  if (wave == 3) return static_cast<int64_t>(threshold) - lfo.step_counter;
  return kQuietCounterLimit - lfo.step_counter;
}

// How many clocks from t on are quiet: the live steps only count, start
// and turn their ramps, add and write, table points that only write the
// pressure may fall among them, and none of the steps reaches a clock on
// which anything else happens (a delay's end after t, a one-shot's arrival,
// the span's last clock unless every clock writes, the room limit, a
// counter's wrap). 0 when clock t itself is not quiet.
template <bool kSlide, bool kPitch, bool kAmp, bool kFade, bool kEveryClock>
int32_t quiet_clocks(const Fixed& k, const Moving& m, int32_t t, int32_t last) {
  if (m.p > k.room_end) return 0;
  if (kFade && k.fade_kind != 0) return 0;  // its messages are the general loop's
  constexpr int64_t kMax = INT32_MAX;
  // The last clock writes every step that counts towards a write.
  int64_t n = kEveryClock ? last - t + 1 : std::min<int64_t>(last - t + 1, static_cast<int64_t>(k.end) - t);
  n = std::min<int64_t>(n, (k.room_end - m.p) / kQuietClockBytes + 1);
  if constexpr (kSlide) {
    if (k.slide_delay > t) n = std::min<int64_t>(n, static_cast<int64_t>(k.slide_delay) - t);
  }
  if constexpr (kPitch) {
    if (m.pm_clock < k.pm_delay)
      n = std::min<int64_t>(n, static_cast<int64_t>(k.pm_delay) - m.pm_clock);
    else
      n = std::min<int64_t>(n, kMax - m.pm_clock);
    if (!(m.pm_clock < k.pm_delay && k.pitch_waits_tables)) {
      if (!k.pitch_ramp) return 0;
      n = std::min<int64_t>(n, quiet_ramp(k.pitch_wave, m.pl, first_pitch_threshold(k)));
    }
  }
  if constexpr (kAmp) {
    if (m.am_clock < k.am_delay) {
      if (m.last_controller != static_cast<uint8_t>(k.amp_center)) return 0;
      n = std::min<int64_t>(n, static_cast<int64_t>(k.am_delay) - m.am_clock);
    } else {
      if (!k.amp_ramp) return 0;
      n = std::min<int64_t>(n, kMax - m.am_clock);
      n = std::min<int64_t>(n, quiet_ramp(k.amp_wave, m.al, first_amp_threshold(k)));
    }
  }
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

// Whether clock t's table point is still to be applied: the general loop
// may hand the clock back after the fast path applied its point, and a
// point that shares the clock then waits for good, as in step_tables.
[[gnu::always_inline]] inline bool point_due(const Moving& m, int64_t t) {
  return m.point_time == t && m.point_applied_at != t;
}

// The table point of clock t, which writes nothing but the pressure, before
// the clock's other steps, as step_tables applies it. The event goes out
// through w: the run's state or the quiet clocks' copy of the writer.
template <typename W>
[[gnu::always_inline]] inline void write_point(const Fixed& k, Moving& m, W& w, int32_t t) {
  const int point = m.point++;
  m.point_time = m.point < 8 ? k.time_points[m.point] : kNoPoint;
  m.point_applied_at = t;
  if (k.pressure_live) {
    const int16_t v = k.pressure_table[point];
    if (v != m.last_pressure) {
      put_event2(w, k, 0xD0 + k.channel, v & 0xFF);
      m.last_pressure = v;
      m.pressure_state = 1;
    }
  }
}

// As write_point on the run's state; false when the buffer has no room for
// the point: the general loop then takes the clock.
bool apply_point(const Fixed& k, Moving& m, int32_t t) {
  if (m.p > k.room_end) return false;
  write_point(k, m, m, t);
  return true;
}

// The clock of the next table point due within the n clocks from t on,
// counted from t; n when none is.
int32_t next_point(const Moving& m, int32_t t, int32_t n) {
  if (m.point_time < t || m.point_time - t >= n || m.point_applied_at == m.point_time) return n;
  return static_cast<int32_t>(m.point_time - t);
}

// What quiet clocks change, as plain values: small enough to stay in
// registers for the whole stretch.
struct Quiet {
  uint8_t* p;
  int32_t pending;
  uint8_t last_status;
  int16_t last_bend;
  uint8_t last_controller;
  int16_t slide_offset;
  int16_t lfo_offset;
  uint8_t slide_counter;
  int32_t slide_fraction;
  int32_t pitch_counter;
  int32_t pitch_step;
  int32_t pitch_threshold;
  int16_t pitch_fraction;
  Slope pitch_increment;
  int32_t amp_counter;
  int32_t amp_step;
  int32_t amp_threshold;
  int16_t amp_fraction;
  Slope amp_increment;
  uint8_t am_value;
  uint16_t last_volume;
  int32_t fade_delay;
  int16_t fade_level;
  uint16_t fade_fraction;
};

// The pitch triangle's turn: it goes from 0 to twice the depth against the
// sign it had.
[[gnu::always_inline]] inline void turn_triangle(const Fixed& k, Slope& increment,
                                                 int16_t& fraction, int32_t& threshold) {
  fraction = 0;
  increment = k.pitch_slopes->turns[increment.sign > 0 ? 0 : 1];
  add_clocks(threshold, 2 * k.pitch_speed);
}

// The turns of the ramps (sawtooth 0, triangle 2), as in run_clocks.
[[gnu::always_inline]] inline void turn_pitch(const Fixed& k, Quiet& q) {
  if (k.pitch_wave == 0) {
    q.pitch_fraction = 0;
    q.pitch_increment = k.pitch_slopes->turns[0];
    q.lfo_offset = static_cast<int16_t>(q.lfo_offset - 2 * k.pitch_depth);
    add_clocks(q.pitch_threshold, 4 * k.pitch_speed);
  } else {
    turn_triangle(k, q.pitch_increment, q.pitch_fraction, q.pitch_threshold);
  }
}

[[gnu::always_inline]] inline void turn_amp(const Fixed& k, Quiet& q) {
  q.amp_fraction = 0;
  if (k.amp_wave == 0) {
    q.am_value = clamp7(q.am_value + k.amp_depth);
    add_clocks(q.amp_threshold, 4 * k.amp_speed);
  } else {
    q.amp_increment.whole = static_cast<int16_t>(-q.amp_increment.whole);
    q.amp_increment.sign = static_cast<int8_t>(-q.amp_increment.sign);
    add_clocks(q.amp_threshold, 2 * k.amp_speed);
  }
}

// One step of a ramp: the whole part and, when the fraction passes 255, the
// sign.
[[gnu::always_inline]] inline int32_t ramp_change(int16_t& fraction, const Slope& inc) {
  fraction = static_cast<int16_t>(fraction + inc.fraction);
  const bool carry = fraction > 255;
  fraction = static_cast<int16_t>(fraction - (carry ? 256 : 0));
  return inc.whole + (carry ? inc.sign : 0);
}

// The slide's two steps a clock, in 16 bits: its amount, and that with the
// carry of its fine part.
[[gnu::always_inline]] inline int32_t slide_step_plain(const Fixed& k) {
  return static_cast<int16_t>(k.slide_amount);
}
[[gnu::always_inline]] inline int32_t slide_step_carried(const Fixed& k) {
  return static_cast<int16_t>(k.slide_amount + k.slide_mode);
}

// The lowest and highest slide offset over the next n clocks, each moving it
// by one of its two steps; false when that leaves 16 bits, where the offset
// would wrap.
[[gnu::always_inline]] inline bool slide_reach(const Fixed& k, int32_t offset, int64_t n,
                                               int64_t& low, int64_t& high) {
  const int64_t a = slide_step_plain(k);
  const int64_t b = slide_step_carried(k);
  low = offset + std::min<int64_t>(0, n * std::min(a, b));
  high = offset + std::max<int64_t>(0, n * std::max(a, b));
  return low >= INT16_MIN && high <= INT16_MAX;
}

// Whether the bend sum stays within the bend's range on the next n clocks
// of a stretch with no turn, where neither the 16 bits of the offsets nor
// the clamp change a bend: the pitch ramp moves the LFO offset by its whole
// part, or that and its sign, and the slide moves its offset by one of its
// two steps, on every clock. A leg has at most 0x80 clocks (its deltas take
// one byte), so the LFO's products fit in 32 bits.
template <bool kSlide, bool kPitch>
[[gnu::always_inline]] inline bool bend_stays_in_range(const Fixed& k, const Quiet& q, int32_t n) {
  int32_t lfo_low = q.lfo_offset;
  int32_t lfo_high = q.lfo_offset;
  if constexpr (kPitch) {
    const int32_t a = q.pitch_increment.whole;
    const int32_t b = a + q.pitch_increment.sign;
    const int32_t steps = n - 1;  // the last write comes before its clock's step
    lfo_low += std::min(0, steps * std::min(a, b));
    lfo_high += std::max(0, steps * std::max(a, b));
    if (lfo_low < INT16_MIN || lfo_high > INT16_MAX) return false;
  }
  int64_t slide_low = q.slide_offset;
  int64_t slide_high = q.slide_offset;
  // The LFO's write on the last clock comes after the slide's step.
  if (kSlide && !slide_reach(k, q.slide_offset, n, slide_low, slide_high)) return false;
  return k.fixed_bend + slide_low + lfo_low >= -8192 && k.fixed_bend + slide_high + lfo_high <= 8191;
}

// Whether the amplitude value stays within 0..127 on the next n clocks of a
// stretch with no turn, where the clamp after each step changes nothing
// (n at most 0x80, as for the bend).
[[gnu::always_inline]] inline bool amp_stays_in_range(const Quiet& q, int32_t n) {
  const int32_t a = q.amp_increment.whole;
  const int32_t b = a + q.amp_increment.sign;
  const int32_t low = q.am_value + std::min(0, n * std::min(a, b));
  const int32_t high = q.am_value + std::max(0, n * std::max(a, b));
  return low >= 0 && high <= 127;
}

// Counts a clock towards the write interval; true when the write is due.
template <bool kEveryClock, typename Counter>
[[gnu::always_inline]] inline bool write_due(Counter& counter, int32_t interval) {
  if constexpr (kEveryClock) {
    return true;
  } else {
    counter = static_cast<Counter>(counter + 1);
    if (counter < interval) return false;
    counter = 0;
    return true;
  }
}

// Whether a ramp's value changes on every clock: neither of its steps,
// the whole part alone or with the sign, is 0.
[[gnu::always_inline]] inline bool moves_every_clock(const Slope& inc) {
  return inc.whole != 0 && inc.whole + inc.sign != 0;
}

// A leg of both LFOs at a write interval of 1, neither ramp turning and
// both values in range (see bend_stays_in_range and amp_stays_in_range),
// under running status with bends unscaled. After its first clock, the last
// bend and controller written are the values of the clock before, so a
// value is written again exactly when its ramp moved it; the loop keeps the
// moves instead of the last values. The amplitude step of each clock is
// done just before the next clock's controller, after that clock's bend and
// pitch step, which do not use it, so the bytes come out in the same order.
[[gnu::always_inline]] inline void steady_leg(const Fixed& k, Quiet& q, int32_t leg) {
  const int32_t base = k.fixed_bend + q.slide_offset;
  int32_t sum = base + q.lfo_offset;  // within the bend's range, where 16 bits change nothing
  const Slope pitch = q.pitch_increment;
  const Slope amp = q.amp_increment;
  int16_t pitch_fraction = q.pitch_fraction;
  int16_t amp_fraction = q.amp_fraction;
  int32_t value = q.am_value;
  const int bend_status = 0xE0 + k.channel;
  const int controller_status = 0xB0 + k.channel;

  // The first clock, against the values last written.
  put_bend_sum<true, true, true>(q, k, static_cast<int16_t>(sum));
  int32_t bend_move = ramp_change(pitch_fraction, pitch);
  sum += bend_move;
  put_controller<true, true>(q, k, value);
  q.pending += 1;

  // When both ramps move on every clock, each clock from the third on
  // writes the same eight bytes but for the values: the bend a clock after
  // the last controller, with its status, then the controller at once.
  const bool both_move = moves_every_clock(pitch) && moves_every_clock(amp);
  int32_t i = 1;
  for (; i < leg && (i < 2 || !both_move); ++i) {
    if (bend_move != 0) put_event3<true, true>(q, k, bend_status, sum + 8192, (sum + 8192) >> 7);
    bend_move = ramp_change(pitch_fraction, pitch);
    sum += bend_move;
    const int32_t amp_move = ramp_change(amp_fraction, amp);  // the clock before's
    value += amp_move;
    if (amp_move != 0) put_event3<true, true>(q, k, controller_status, k.amp_number, value);
    q.pending += 1;
  }
  if (i < leg) {
    uint8_t* p = q.p;
    const uint8_t bend_byte = static_cast<uint8_t>(bend_status);
    const uint8_t controller_byte = static_cast<uint8_t>(controller_status);
    const uint8_t number = static_cast<uint8_t>(k.amp_number & 0x7F);
    for (; i < leg; ++i) {
      p[0] = 1;
      p[1] = bend_byte;
      p[2] = static_cast<uint8_t>((sum + 8192) & 0x7F);
      p[3] = static_cast<uint8_t>((sum + 8192) >> 7);
      bend_move = ramp_change(pitch_fraction, pitch);
      sum += bend_move;
      value += ramp_change(amp_fraction, amp);  // the clock before's
      p[4] = 0;
      p[5] = controller_byte;
      p[6] = number;
      p[7] = static_cast<uint8_t>(value);
      p += 8;
    }
    q.p = p;
    q.pending = 1;
    q.last_status = controller_byte;
  }
  q.last_bend = static_cast<int16_t>(sum - bend_move);
  q.last_controller = static_cast<uint8_t>(value);
  value += ramp_change(amp_fraction, amp);  // the last clock's

  q.lfo_offset = static_cast<int16_t>(sum - base);
  q.pitch_fraction = pitch_fraction;
  q.amp_fraction = amp_fraction;
  q.am_value = static_cast<uint8_t>(value);
}

// The two data bytes of a 14-bit value, low seven bits first, as one
// little-endian 16-bit number.
[[gnu::always_inline]] inline uint32_t data_pair(uint32_t v) { return v + (v & 0x3F80); }

// A leg of the pitch LFO alone at a write interval of 1, its ramp moving on
// every clock (see moves_every_clock) and the bend in range, under running
// status with a bend the last event written. From its second clock on
// every clock writes a bend one clock after the one before, so only the
// values are worked out. The triangle's turns after the second clock may
// fall within the leg (the caller makes sure that the bend stays in range
// and the ramp moves on every clock across them): a turn only changes the
// slope of its clock's step.
[[gnu::always_inline]] inline void steady_pitch_leg(const Fixed& k, Quiet& q, int32_t leg) {
  const int32_t base = k.fixed_bend + q.slide_offset;
  int32_t sum = base + q.lfo_offset;  // within the bend's range, where 16 bits change nothing
  Slope pitch = q.pitch_increment;
  int16_t fraction = q.pitch_fraction;
  put_bend_sum<true, true, true, true>(q, k, static_cast<int16_t>(sum));
  sum += ramp_change(fraction, pitch);
  q.pending += 1;
  if (leg > 1) {
    put_bend_sum<true, true, true, true>(q, k, static_cast<int16_t>(sum));
    int32_t written = sum;
    sum += ramp_change(fraction, pitch);
    uint8_t* p = q.p;
    int32_t turn = q.pitch_threshold - q.pitch_step;  // counted from the leg's first clock
    for (int32_t i = 2; i < leg;) {
      for (const int32_t stop = std::min(leg, turn); i < stop; ++i) {
        const uint32_t value = static_cast<uint32_t>(sum + 8192);
        if constexpr (std::endian::native == std::endian::little) {
          // One store; its fourth byte lies in the room kept free.
          const uint32_t bytes = 1 | data_pair(value) << 8;
          std::memcpy(p, &bytes, 4);
        } else {
          p[0] = 1;
          p[1] = static_cast<uint8_t>(value & 0x7F);
          p[2] = static_cast<uint8_t>(value >> 7);
        }
        p += 3;
        written = sum;
        sum += ramp_change(fraction, pitch);
      }
      if (i == leg) break;
      turn_triangle(k, pitch, fraction, q.pitch_threshold);
      turn = q.pitch_threshold - q.pitch_step;
    }
    q.p = p;
    q.pending = 1;
    q.last_bend = static_cast<int16_t>(written);
  }
  q.lfo_offset = static_cast<int16_t>(sum - base);
  q.pitch_fraction = fraction;
  q.pitch_increment = pitch;
}

// Whether the triangle's turns may fall within a steady leg: the bend is
// known to stay in range across them (kBendInRange) and both turn slopes
// move the ramp on every clock.
template <bool kBendInRange>
[[gnu::always_inline]] inline bool steady_through_turns(const Fixed& k) {
  return kBendInRange && moves_every_clock(k.pitch_slopes->turns[0]) &&
         moves_every_clock(k.pitch_slopes->turns[1]);
}

// Whether the slide moves its offset on every clock, with or without the
// carry of its fine part.
[[gnu::always_inline]] inline bool slide_moves_every_clock(const Fixed& k) {
  return slide_step_plain(k) != 0 && slide_step_carried(k) != 0;
}

// A leg of the slide with both LFOs at a write interval of 1: the slide
// and both ramps move on every clock, the amplitude ramp does not turn, the
// bends and the amplitude value stay in range (see bend_stays_in_range and
// amp_stays_in_range), under running status with bends unscaled, and the
// first clock's slide bend and controller differ from those written last
// (see steady_slide_start). Then each clock writes the slide's bend (the LFO
// moved on the clock before), the LFO's bend (the slide has just moved) and
// the controller (its ramp moved on the clock before); from the second clock
// on that is eleven bytes but for the values, one clock after the controller
// of the clock before.
// Events may fall within the leg, each on a clock of its own making:
// - the triangle's turns (the caller makes sure the bends stay in range
//   across them): a turn only changes the slope of its clock's step;
// - table points: after a point's pressure the clock writes the same bytes
//   with a delta of 0;
// - the fade's moves (its whole step must be 0): the level moves only on
//   the clocks its fraction passes 255, and the volume follows the
//   controller under its status when it changes.
// Clock t is the leg's first. Returns the clocks rendered: fewer than n
// when a fade-out ends.
template <bool kFade>
[[gnu::always_inline]] inline int32_t steady_slide_leg(const Fixed& k, Moving& m, Quiet& q,
                                                       int32_t t, int32_t n) {
  Slope pitch = q.pitch_increment;
  const Slope amp = q.amp_increment;
  const int32_t slide_plain = slide_step_plain(k);
  const int32_t slide_carried = slide_step_carried(k);
  const int32_t base = k.fixed_bend;
  const uint8_t bend_byte = static_cast<uint8_t>(0xE0 + k.channel);
  const uint8_t controller_byte = static_cast<uint8_t>(0xB0 + k.channel);
  const uint8_t number = static_cast<uint8_t>(k.amp_number & 0x7F);
  int32_t slide = q.slide_offset;
  int32_t lfo = q.lfo_offset;
  int32_t value = q.am_value;
  int32_t slide_fraction = q.slide_fraction;
  int16_t pitch_fraction = q.pitch_fraction;
  int16_t amp_fraction = q.amp_fraction;
  int32_t written = 0;     // the LFO's last bend
  int32_t controller = 0;  // the last controller value
  uint8_t* p = q.p;
  // One clock; the first clock's delta and status follow what was written
  // before; on the others they are known, so that the write position
  // depends on nothing else.
  auto clock = [&](auto first) __attribute__((always_inline)) {
    const uint32_t bend = static_cast<uint32_t>(base + slide + lfo + 8192);
    slide_fraction = static_cast<int32_t>(static_cast<uint32_t>(slide_fraction) + k.slide_fine);
    const bool carry = slide_fraction > 255;
    slide_fraction -= carry ? 256 : 0;
    slide += carry ? slide_carried : slide_plain;
    written = base + slide + lfo;
    const uint32_t lfo_bend = static_cast<uint32_t>(written + 8192);
    lfo += ramp_change(pitch_fraction, pitch);
    controller = value;
    value += ramp_change(amp_fraction, amp);
    if constexpr (first) {
      p[0] = static_cast<uint8_t>(q.pending);
      p[1] = bend_byte;
      p += q.last_status != bend_byte ? 2 : 1;
      p[0] = static_cast<uint8_t>(bend & 0x7F);
      p[1] = static_cast<uint8_t>(bend >> 7);
      p[2] = 0;
      p[3] = static_cast<uint8_t>(lfo_bend & 0x7F);
      p[4] = static_cast<uint8_t>(lfo_bend >> 7);
      p[5] = 0;
      p[6] = controller_byte;
      p[7] = number;
      p[8] = static_cast<uint8_t>(controller);
      p += 9;
    } else if constexpr (std::endian::native == std::endian::little) {
      // The eleven bytes in two stores: one clock writes more bytes than
      // the processor stores in the time it works them out.
      const uint64_t head = (1 | uint64_t{bend_byte} << 8) | uint64_t{data_pair(bend)} << 16 |
                            uint64_t{data_pair(lfo_bend)} << 40;
      const uint32_t tail = (uint32_t{controller_byte} | uint32_t{number} << 8) |
                            static_cast<uint32_t>(controller) << 16;
      std::memcpy(p, &head, 8);
      std::memcpy(p + 8, &tail, 4);  // its fourth byte lies in the room kept free
      p += 11;
    } else {
      const uint8_t bytes[11] = {1, bend_byte, static_cast<uint8_t>(bend & 0x7F),
                                 static_cast<uint8_t>(bend >> 7), 0,
                                 static_cast<uint8_t>(lfo_bend & 0x7F),
                                 static_cast<uint8_t>(lfo_bend >> 7), 0, controller_byte, number,
                                 static_cast<uint8_t>(controller)};
      std::memcpy(p, bytes, 11);
      p += 11;
    }
  };

  // The fade as of clock `synced`, and the clock of its next move (n when
  // none comes within the leg). Between its moves it only counts down its
  // delay and adds to its fraction.
  int32_t fade_delay = q.fade_delay;
  int16_t fade_level = q.fade_level;
  uint16_t fade_fraction = q.fade_fraction;
  uint16_t last_volume = q.last_volume;
  int32_t synced = 0;
  int32_t fade_at = n;
  auto next_move = [&]() {
    if (k.fade_speed2 == 0) return n;
    const int64_t at = int64_t{synced} + fade_delay + (255 - fade_fraction) / k.fade_speed2;
    return static_cast<int32_t>(std::min<int64_t>(at, n));
  };
  // Brings the countdown and the fraction to the start of clock i.
  auto catch_up = [&](int32_t i) {
    const int32_t since = i - synced;
    if (since <= fade_delay) {
      fade_delay -= since;
    } else {
      fade_fraction = static_cast<uint16_t>(fade_fraction + (since - fade_delay) * k.fade_speed2);
      fade_delay = 0;
    }
    synced = i;
  };
  // The fade's move on clock i; false, with nothing stored, when a fade-out
  // ends there. `volume` tells whether the volume is due.
  auto move_fade = [&](int32_t i, bool& volume) {
    catch_up(i);
    int32_t d = fade_delay;
    int16_t l = fade_level;
    uint16_t f = fade_fraction;
    if (!fade_clock(k, d, l, f, volume)) return false;
    volume = volume && last_volume != 0x8000;
    fade_delay = d;
    fade_level = l;
    fade_fraction = f;
    synced = i + 1;
    fade_at = next_move();
    return true;
  };
  auto put_fade_volume = [&]() {
    const uint16_t volume = fade_volume(k, fade_level);
    if (volume != last_volume) {
      last_volume = volume;
      p[0] = 0;
      p[1] = 7;
      p[2] = static_cast<uint8_t>(volume);
      p += 3;
    }
  };

  if constexpr (kFade) {
    // A fade-out at its end ends every clock.
    if (fade_level <= 0 && k.fade_state == -1) return 0;
    fade_at = next_move();
  }
  bool volume = false;
  if (kFade && fade_at == 0 && !move_fade(0, volume)) return 0;
  clock(std::true_type{});
  if (volume) put_fade_volume();
  int32_t i = 1;
  int32_t turn = q.pitch_threshold - q.pitch_step;  // counted from t, as the points
  int32_t point = next_point(m, t, n);
  while (i < n) {
    const int32_t stop = std::min(std::min(n, fade_at), std::min(turn, point));
    for (; i < stop; ++i) clock(std::false_type{});
    if (i == n) break;
    if (i == turn) {
      turn_triangle(k, pitch, pitch_fraction, q.pitch_threshold);
      turn = q.pitch_threshold - q.pitch_step;
    }
    volume = false;
    if (kFade && i == fade_at && !move_fade(i, volume)) break;
    uint8_t* at = p;
    if (i == point) {
      struct {
        uint8_t* p;
        int32_t pending;
        uint8_t last_status;
      } out{p, 1, controller_byte};
      write_point(k, m, out, t + i);
      p = out.p;
      point = next_point(m, t, n);
    }
    const bool pressure = p != at;
    at = p;
    clock(std::false_type{});
    if (pressure) at[0] = 0;  // the clock's bend follows the pressure at once
    if (volume) put_fade_volume();
    ++i;
  }
  if constexpr (kFade) catch_up(i);
  q.p = p;
  q.pending = 1;
  q.last_status = controller_byte;
  q.last_bend = static_cast<int16_t>(written);
  q.last_controller = static_cast<uint8_t>(controller);
  q.slide_offset = static_cast<int16_t>(slide);
  q.lfo_offset = static_cast<int16_t>(lfo);
  q.am_value = static_cast<uint8_t>(value);
  q.slide_fraction = slide_fraction;
  q.pitch_fraction = pitch_fraction;
  q.pitch_increment = pitch;
  q.amp_fraction = amp_fraction;
  q.fade_delay = fade_delay;
  q.fade_level = fade_level;
  q.fade_fraction = fade_fraction;
  q.last_volume = last_volume;
  return i;
}

// Whether the slide and both ramps move on every clock of a leg.
[[gnu::always_inline]] inline bool steady_slide_moves(const Fixed& k, const Quiet& q) {
  return slide_moves_every_clock(k) && moves_every_clock(q.pitch_increment) &&
         moves_every_clock(q.amp_increment);
}

// Whether such a leg can run steady_slide_leg from its first clock: that
// clock's slide bend and controller differ from those written last (its LFO
// bend follows the slide's move).
[[gnu::always_inline]] inline bool steady_slide_start(const Fixed& k, const Quiet& q) {
  return k.fixed_bend + q.slide_offset + q.lfo_offset != q.last_bend &&
         q.am_value != q.last_controller;
}

// How far a steady slide leg can run from a leg of `leg` clocks, at most
// `left`: through the table points, and through the triangle's turns when
// the bends are known to stay in range across them (kBendInRange), up to
// the amplitude ramp's turn.
template <bool kBendInRange>
[[gnu::always_inline]] inline int32_t steady_slide_length(const Fixed& k, const Quiet& q,
                                                          int32_t left, int32_t leg) {
  // A leg's deltas and products are bounded as in bend_stays_in_range.
  int32_t n = std::min(std::min(left, 0x80), std::max(q.amp_threshold - q.amp_step, 0));
  if (steady_through_turns<kBendInRange>(k)) {
    if (n > leg && amp_stays_in_range(q, n)) return n;
    return leg;
  }
  n = std::min(n, std::max(q.pitch_threshold - q.pitch_step, 0));
  if (n > leg && bend_stays_in_range<true, true>(k, q, n) && amp_stays_in_range(q, n)) return n;
  return leg;
}

// n quiet clocks with the steps that are on known at compile time. A
// function of its own, so that its values get the registers; the fixed
// values are copied, so that the writes through q.p cannot reach them.
// The table points due on them (see write_point) are applied on their
// clocks. Returns the clocks rendered: fewer than n when a fade-out ends.
// kBendInRange: the bend is known to stay within its range on all n clocks
// (see triangle_stays_in_range), so no leg has to be tested.
template <bool kSlide, bool kPitch, bool kAmp, bool kFade, bool kEveryClock, bool kPlain,
          bool kBendInRange>
[[gnu::noinline]] int32_t quiet_loop(const Fixed& fixed, Moving& m, int32_t t, int32_t n) {
  const Fixed k = fixed;
  // Only the live steps' values are copied in and back.
  Quiet q{};
  q.p = m.p;
  q.pending = m.pending;
  q.last_status = m.last_status;
  if constexpr (kSlide || kPitch) {
    // Both offsets are in every bend.
    q.last_bend = m.last_bend;
    q.slide_offset = m.slide_offset;
    q.lfo_offset = m.lfo_offset;
  }
  if constexpr (kSlide) {
    q.slide_counter = m.slide_counter;
    q.slide_fraction = m.slide_fraction;
  }
  if constexpr (kPitch) {
    q.pitch_counter = m.pl.write_counter;
    q.pitch_step = m.pl.step_counter;
    q.pitch_threshold = m.pl.threshold;
    q.pitch_fraction = m.pl.fraction;
    q.pitch_increment = m.pl.increment;
  }
  if constexpr (kAmp) {
    q.last_controller = m.last_controller;
    q.amp_counter = m.al.write_counter;
    q.amp_step = m.al.step_counter;
    q.amp_threshold = m.al.threshold;
    q.amp_fraction = m.al.fraction;
    q.amp_increment = m.al.increment;
    q.am_value = m.al.am_value;
  }
  if constexpr (kFade) {
    q.last_volume = m.last_volume;
    q.fade_delay = m.fade_delay;
    q.fade_level = m.fade_level;
    q.fade_fraction = m.fade_fraction;
  }
  // A ramp not yet started starts first on its clock, before its write.
  if constexpr (kPitch) {
    if (q.pitch_threshold == 0) {
      q.pitch_threshold = first_pitch_threshold(k);
      q.pitch_increment = k.pitch_slopes->start;
      q.pitch_fraction = 0;
    }
  }
  if constexpr (kAmp) {
    if (q.amp_threshold == 0) {
      q.amp_threshold = first_amp_threshold(k);
      q.amp_fraction = 0;
      q.amp_increment = k.amp_slopes->start;
      if (k.amp_depth > 0)
        q.am_value = static_cast<uint8_t>(k.amp_center);
      else
        q.am_value = clamp7(k.amp_center + k.amp_depth);
    }
  }
  // One clock; kTurns: a ramp may turn on it, and the pending delta may
  // need more than one byte. False, with nothing changed, on the clock a
  // fade-out ends.
  // kInRange: see bend_stays_in_range; kSameStatus: every event is a bend
  // under running status, and the last status written was a bend's;
  // kAmpInRange: see amp_stays_in_range.
  auto clock = [&]<bool kTurns, bool kInRange = false, bool kSameStatus = false,
                   bool kAmpInRange = false>() -> bool {
    constexpr bool kShort = !kTurns;
    [[maybe_unused]] bool fade_writes = false;
    if constexpr (kFade) {
      if (!fade_clock(k, q.fade_delay, q.fade_level, q.fade_fraction, fade_writes)) return false;
    }
    if constexpr (kSlide) {
      if (write_due<kEveryClock>(q.slide_counter, k.interval)) put_bend<kPlain, kShort, kInRange>(q, k);
      q.slide_fraction = static_cast<int32_t>(static_cast<uint32_t>(q.slide_fraction) + k.slide_fine);
      const bool carry = q.slide_fraction > 255;
      q.slide_fraction -= carry ? 256 : 0;
      q.slide_offset =
          static_cast<int16_t>(q.slide_offset + k.slide_amount + (carry ? k.slide_mode : 0));
    }
    if constexpr (kPitch) {
      if (write_due<kEveryClock>(q.pitch_counter, k.interval)) put_bend<kPlain, kShort, kInRange, kSameStatus>(q, k);
      if constexpr (kTurns) {
        if (q.pitch_step >= q.pitch_threshold) turn_pitch(k, q);
      }
      q.lfo_offset =
          static_cast<int16_t>(q.lfo_offset + ramp_change(q.pitch_fraction, q.pitch_increment));
    }
    if constexpr (kAmp) {
      if (write_due<kEveryClock>(q.amp_counter, k.interval)) put_controller<kPlain, kShort>(q, k, q.am_value);
      if constexpr (kTurns) {
        if (q.amp_step >= q.amp_threshold) turn_amp(k, q);
      }
      const int32_t v = q.am_value + ramp_change(q.amp_fraction, q.amp_increment);
      q.am_value = kAmpInRange ? static_cast<uint8_t>(v) : clamp7(v);
    }
    if constexpr (kFade) {
      if (fade_writes && q.last_volume != 0x8000) put_volume<kPlain, kShort>(q, k, fade_volume(k, q.fade_level));
    }
    q.pending += 1;
    return true;
  };
  int32_t i = 0;
  int32_t point = next_point(m, t, n);
  while (i < n) {
    if (i == point) {
      write_point(k, m, q, t + i);
      point = next_point(m, t, n);
    }
    // The clocks before the next turn run without looking for it, and
    // while the pending delta stays below 0x80 without measuring it; the
    // step counters are added once for them.
    // A triangle's turn changes nothing its clock writes, so it can come
    // first and the clock join the leg. If a fade-out ends on that clock,
    // the general loop renders it with the turn already made: its threshold
    // has moved on, so it does not turn again, and it steps the new slope
    // from a fraction of 0, as after its own turn.
    if constexpr (kPitch) {
      if (k.pitch_wave == 2 && k.pitch_speed > 0 && q.pitch_step == q.pitch_threshold) turn_pitch(k, q);
    }
    if constexpr (kAmp) {
      if (k.amp_wave == 2 && k.amp_speed > 0 && q.amp_step == q.amp_threshold) turn_amp(k, q);
    }
    const int32_t short_deltas = q.pending >= 0 && q.pending < 0x80 ? 0x80 - q.pending : 0;
    const int32_t open = std::min(std::min(n, point) - i, short_deltas);  // but for the turns
    int32_t leg = open;
    if constexpr (kPitch) leg = std::min(leg, std::max(q.pitch_threshold - q.pitch_step, 0));
    if constexpr (kAmp) leg = std::min(leg, std::max(q.amp_threshold - q.amp_step, 0));
    if (leg == 0) {
      if (!clock.template operator()<true>()) break;
      if constexpr (kPitch) q.pitch_step += 1;
      if constexpr (kAmp) q.amp_step += 1;
      ++i;
      continue;
    }
    int32_t j = 0;
    const bool bend_in_range =
        (kSlide || kPitch) && (kBendInRange || bend_stays_in_range<kSlide, kPitch>(k, q, leg));
    const bool amp_in_range = kAmp && amp_stays_in_range(q, leg);
    if (kEveryClock && kPlain && kPitch && kAmp && !kSlide && !kFade && bend_in_range && amp_in_range) {
      steady_leg(k, q, leg);
      j = leg;
    } else if (bend_in_range && (!kAmp || amp_in_range)) {
      if (kPlain && !kAmp && !kFade && q.last_status == static_cast<uint8_t>(0xE0 + k.channel)) {
        if (kEveryClock && !kSlide && moves_every_clock(q.pitch_increment)) {
          // Through the turns after its second clock.
          if (leg >= 2 && steady_through_turns<kBendInRange>(k)) leg = open;
          steady_pitch_leg(k, q, leg);
          j = leg;
        } else {
          while (j < leg && clock.template operator()<false, true, true>()) ++j;
        }
      }
      else {
        bool steady = false;
        if (kEveryClock && kPlain && kSlide && kPitch && kAmp && (!kFade || k.fade_step_whole == 0) &&
            steady_slide_moves(k, q)) {
          // After a value the same as the last written (an amplitude centre
          // written at the key-on), one ordinary clock, and the steady leg
          // can start.
          steady = steady_slide_start(k, q);
          if (!steady) leg = 1;
        }
        if (steady) {
          leg = steady_slide_length<kBendInRange>(k, q, n - i, leg);
          j = steady_slide_leg<kFade>(k, m, q, t + i, leg);
          point = next_point(m, t, n);
        } else
          while (j < leg && clock.template operator()<false, true, false, kAmp>()) ++j;
      }
    } else if (amp_in_range) {
      while (j < leg && clock.template operator()<false, false, false, true>()) ++j;
    } else {
      while (j < leg && clock.template operator()<false>()) ++j;
    }
    if constexpr (kPitch) q.pitch_step += j;
    if constexpr (kAmp) q.amp_step += j;
    i += j;
    if (j < leg) break;  // a fade-out ended
  }
  m.p = q.p;
  m.pending = q.pending;
  m.last_status = q.last_status;
  if constexpr (kSlide || kPitch) m.last_bend = q.last_bend;
  if constexpr (kSlide) {
    m.slide_offset = q.slide_offset;
    m.slide_counter = q.slide_counter;
    m.slide_fraction = q.slide_fraction;
  }
  if constexpr (kPitch) {
    m.lfo_offset = q.lfo_offset;
    m.pl.write_counter = q.pitch_counter;
    m.pl.step_counter = q.pitch_step;
    m.pl.threshold = q.pitch_threshold;
    m.pl.fraction = q.pitch_fraction;
    m.pl.increment = q.pitch_increment;
  }
  if constexpr (kAmp) {
    m.last_controller = q.last_controller;
    m.al.write_counter = q.amp_counter;
    m.al.step_counter = q.amp_step;
    m.al.threshold = q.amp_threshold;
    m.al.fraction = q.amp_fraction;
    m.al.increment = q.amp_increment;
    m.al.am_value = q.am_value;
  }
  if constexpr (kFade) {
    m.last_volume = q.last_volume;
    m.fade_delay = q.fade_delay;
    m.fade_level = q.fade_level;
    m.fade_fraction = q.fade_fraction;
  }
  return i;
}

// The most a slope moves its ramp in one clock, either way.
int32_t largest_step(const Slope& inc) {
  const int32_t a = inc.whole < 0 ? -inc.whole : inc.whole;
  const int32_t b = inc.whole + inc.sign < 0 ? -(inc.whole + inc.sign) : inc.whole + inc.sign;
  return a > b ? a : b;
}

// Whether the bend sum stays within the bend's range on all n clocks of a
// quiet stretch of the pitch triangle, with or without a slide, across its
// turns. The slide moves by one of its two steps a clock. No
// clock moves the triangle further than the largest step of its slopes, or
// of the slope it runs on (which may come from settings before the note's,
// until it turns). After its first turn it runs to and fro between the same
// two values: the slopes after a rise and after a fall are the same but for
// the sign, and start from a fraction of 0 on legs of the same length. So
// it stays within the steps of the clocks up to its second turn. One test
// for the stretch instead of one per leg.
template <bool kSlide>
bool triangle_stays_in_range(const Fixed& k, const Moving& m, int32_t n) {
  if (k.pitch_wave != 2 || k.pitch_speed <= 0) return false;
  // A ramp not yet started turns first at the speed.
  const int64_t threshold = m.pl.threshold == 0 ? k.pitch_speed : m.pl.threshold;
  const int64_t to_turn = threshold - m.pl.step_counter;
  if (to_turn < 0) return false;
  const int64_t clocks = std::min<int64_t>(n, to_turn + 2 * static_cast<int64_t>(k.pitch_speed));
  const int32_t step = std::max(k.pitch_slopes->largest_step, largest_step(m.pl.increment));
  const int64_t reach = step * clocks;
  const int64_t lfo_low = m.lfo_offset - reach;
  const int64_t lfo_high = m.lfo_offset + reach;
  if (lfo_low < INT16_MIN || lfo_high > INT16_MAX) return false;
  int64_t slide_low = m.slide_offset;
  int64_t slide_high = m.slide_offset;
  if (kSlide && !slide_reach(k, m.slide_offset, n, slide_low, slide_high)) return false;
  return k.fixed_bend + slide_low + lfo_low >= -8192 && k.fixed_bend + slide_high + lfo_high <= 8191;
}

// Picks the quiet loop for the steps that are on, among those live.
template <bool kSlide, bool kPitch, bool kAmp, bool kFade, bool kEveryClock>
int32_t quiet_steps(const Fixed& k, Moving& m, int32_t t, int32_t n, bool slide, bool pitch,
                    bool amp) {
  if constexpr (kSlide) {
    if (!slide) return quiet_steps<false, kPitch, kAmp, kFade, kEveryClock>(k, m, t, n, slide, pitch, amp);
  }
  if constexpr (kPitch) {
    if (!pitch) return quiet_steps<kSlide, false, kAmp, kFade, kEveryClock>(k, m, t, n, slide, pitch, amp);
  }
  if constexpr (kAmp) {
    if (!amp) return quiet_steps<kSlide, kPitch, false, kFade, kEveryClock>(k, m, t, n, slide, pitch, amp);
  }
  if constexpr (kSlide || kPitch || kAmp || kFade) {
    const bool plain = k.status_mode != 0xFF && !k.bend_scaling;
    if constexpr (kPitch) {
      if (triangle_stays_in_range<kSlide>(k, m, n)) {
        if (plain) return quiet_loop<kSlide, kPitch, kAmp, kFade, kEveryClock, true, true>(k, m, t, n);
        return quiet_loop<kSlide, kPitch, kAmp, kFade, kEveryClock, false, true>(k, m, t, n);
      }
    }
    if (plain) return quiet_loop<kSlide, kPitch, kAmp, kFade, kEveryClock, true, false>(k, m, t, n);
    return quiet_loop<kSlide, kPitch, kAmp, kFade, kEveryClock, false, false>(k, m, t, n);
  } else {
    // Only table points write.
    int32_t i = 0;
    for (int32_t at = next_point(m, t, n); at < n; at = next_point(m, t, n)) {
      m.pending += at - i;
      i = at;
      write_point(k, m, m, t + at);
    }
    m.pending += n - i;
    return n;
  }
}

// n quiet clocks from t on (see quiet_clocks): the same steps as in
// run_clocks without the tests that cannot come true on them, and the
// clock counters added once at the end.
template <bool kSlide, bool kPitch, bool kAmp, bool kFade, bool kEveryClock>
[[gnu::always_inline]] inline int32_t run_quiet(const Fixed& k, Moving& m, int32_t t, int32_t n) {
  // What a step does first on the clock its delay ends.
  const bool slide = kSlide && k.slide_delay <= t;
  if (slide && k.slide_delay == t) {
    m.slide_fraction = 0;
    m.slide_counter = 0;
  }
  const bool pitch = kPitch && !(m.pm_clock < k.pm_delay && k.pitch_waits_tables);
  if (pitch && m.pm_clock == k.pm_delay) m.pl.write_counter = 0;
  const bool amp = kAmp && m.am_clock >= k.am_delay;
  if (amp && m.am_clock == k.am_delay) m.al.write_counter = 0;
  if constexpr (kEveryClock) {
    // Each write leaves its counter at 0.
    if (slide) m.slide_counter = 0;
    if (pitch) m.pl.write_counter = 0;
    if (amp) m.al.write_counter = 0;
  }
  n = quiet_steps<kSlide, kPitch, kAmp, kFade, kEveryClock>(k, m, t, n, slide, pitch, amp);
  add_clocks(m.pm_clock, n);
  add_clocks(m.am_clock, n);
  add_clocks(m.keyon_clock, n);
  return n;
}

// The clocks t..last with the steps that are live in this span, on the
// run's copies of the state; quiet stretches go to quiet_loop. kEveryClock: a write interval of 1, so every step writes on every
// clock and its write counter stays 0. Returns the first clock not rendered.
template <bool kSlide, bool kPitch, bool kAmp, bool kFade, bool kEveryClock>
int32_t run_clocks(const Fixed& k, Moving& m, int32_t t, int32_t last) {
  for (; t <= last; ++t) {
    if (point_due(m, t) && !apply_point(k, m, t)) break;
    if (int32_t n = quiet_clocks<kSlide, kPitch, kAmp, kFade, kEveryClock>(k, m, t, last); n > 0) {
      t += run_quiet<kSlide, kPitch, kAmp, kFade, kEveryClock>(k, m, t, n);
      if (t > last) break;
      if (point_due(m, t) && !apply_point(k, m, t)) break;
    }
    // Clocks for the general loop: one on which the buffer has to grow (the
    // general loop grows it on the same clock), a square toggle or user-wave
    // step, an amplitude centre that still has to be written, a
    // master-volume message, the end of a fade-out.
    if (m.p > k.room_end) break;
    bool pitch_idle = false;
    if constexpr (kPitch) {
      pitch_idle = m.pm_clock < k.pm_delay && k.pitch_waits_tables;
      if (!k.pitch_ramp && !pitch_idle && m.pl.step_counter >= m.pl.threshold) break;
    }
    if constexpr (kAmp) {
      if (m.am_clock < k.am_delay) {
        if (m.last_controller != static_cast<uint8_t>(k.amp_center)) break;
      } else if (k.amp_wave >= kFirstUserWave) {
        if (m.am_clock == k.am_delay || m.al.step_counter >= m.al.threshold) break;
      } else if (k.amp_wave == 1) {
        if (2 * static_cast<int64_t>(k.amp_speed) * m.al.phase <= m.al.step_counter) break;
      }
    }
    // The fade's clock is worked out first, as the breaks come before any
    // change; it is stored in its place after the LFOs.
    int32_t fade_delay = m.fade_delay;
    int16_t fade_level = m.fade_level;
    uint16_t fade_fraction = m.fade_fraction;
    bool fade_writes = false;
    if constexpr (kFade) {
      if (!fade_clock(k, fade_delay, fade_level, fade_fraction, fade_writes)) break;
    }

    [[maybe_unused]] const bool at_end = t == k.end;
    if constexpr (kSlide) {
      if (k.slide_delay <= t) {
        if (t == k.slide_delay) {
          m.slide_fraction = 0;
          m.slide_counter = 0;
        }
        if constexpr (kEveryClock) {
          put_bend(m, k);
          m.slide_counter = 0;
        } else {
          m.slide_counter = static_cast<uint8_t>(m.slide_counter + 1);
          if (m.slide_counter >= (at_end ? 1 : k.interval)) {
            put_bend(m, k);
            m.slide_counter = 0;
          }
        }
        m.slide_fraction =
            static_cast<int32_t>(static_cast<uint32_t>(m.slide_fraction) + k.slide_fine);
        const bool carry = m.slide_fraction > 255;
        m.slide_fraction -= carry ? 256 : 0;
        m.slide_offset =
            static_cast<int16_t>(m.slide_offset + k.slide_amount + (carry ? k.slide_mode : 0));
      }
    }

    bool stopped = false;
    if constexpr (kPitch) {
      if (!pitch_idle) {
        LfoState& lfo = m.pl;
        if (m.pm_clock == k.pm_delay) lfo.write_counter = 0;
        if (k.pitch_ramp) {
          if (lfo.threshold == 0) {
            lfo.threshold = k.pitch_wave == 2 ? k.pitch_speed : 2 * k.pitch_speed;
            lfo.increment = k.pitch_slopes->start;
            lfo.fraction = 0;
          }
          if constexpr (kEveryClock) {
            put_bend(m, k);
            lfo.write_counter = 0;
          } else {
            lfo.write_counter += 1;
            if (lfo.write_counter >= k.interval || at_end) {
              lfo.write_counter = 0;
              put_bend(m, k);
            }
          }
          if (lfo.step_counter >= lfo.threshold) {
            lfo.fraction = 0;
            if (k.pitch_wave == 0) {
              lfo.increment = k.pitch_slopes->turns[0];
              m.lfo_offset = static_cast<int16_t>(m.lfo_offset - 2 * k.pitch_depth);
              add_clocks(lfo.threshold, 4 * k.pitch_speed);
            } else if (k.pitch_wave == 2) {
              lfo.increment = k.pitch_slopes->turns[lfo.increment.sign > 0 ? 0 : 1];
              add_clocks(lfo.threshold, 2 * k.pitch_speed);
            } else {
              stopped = true;  // the one-shot has arrived
            }
          }
          if (!stopped) {
            m.lfo_offset = static_cast<int16_t>(m.lfo_offset + ramp_change(lfo.fraction, lfo.increment));
          }
        }
        add_clocks(lfo.step_counter, 1);
      }
    }

    bool amp_stopped = false;
    if constexpr (kAmp) {
      if (m.am_clock >= k.am_delay) {
        LfoState& lfo = m.al;
        if (m.am_clock == k.am_delay) lfo.write_counter = 0;
        if (k.amp_ramp) {
          if (lfo.threshold == 0) {
            lfo.threshold = k.amp_wave == 2 ? 2 * k.amp_speed : 4 * k.amp_speed;
            lfo.fraction = 0;
            lfo.increment = k.amp_slopes->start;
            if (k.amp_depth > 0)
              lfo.am_value = static_cast<uint8_t>(k.amp_center);
            else
              lfo.am_value = clamp7(k.amp_center + k.amp_depth);
          }
          if constexpr (kEveryClock) {
            put_controller(m, k, lfo.am_value);
            lfo.write_counter = 0;
          } else {
            lfo.write_counter += 1;
            if (lfo.write_counter >= k.interval || at_end) {
              lfo.write_counter = 0;
              put_controller(m, k, lfo.am_value);
            }
          }
          if (lfo.step_counter >= lfo.threshold) {
            lfo.fraction = 0;
            if (k.amp_wave == 0) {
              lfo.am_value = clamp7(lfo.am_value + k.amp_depth);
              add_clocks(lfo.threshold, 4 * k.amp_speed);
            } else if (k.amp_wave == 2) {
              lfo.increment.whole = static_cast<int16_t>(-lfo.increment.whole);
              lfo.increment.sign = static_cast<int8_t>(-lfo.increment.sign);
              add_clocks(lfo.threshold, 2 * k.amp_speed);
            } else {
              amp_stopped = true;  // the one-shot has arrived
            }
          }
          if (!amp_stopped) {
            lfo.am_value = clamp7(lfo.am_value + ramp_change(lfo.fraction, lfo.increment));
          }
        }
        add_clocks(lfo.step_counter, 1);
      }
    }

    if constexpr (kFade) {
      m.fade_delay = fade_delay;
      m.fade_level = fade_level;
      m.fade_fraction = fade_fraction;
      if (fade_writes && m.last_volume != 0x8000) put_volume(m, k, fade_volume(k, fade_level));
    }

    m.pending += 1;
    add_clocks(m.pm_clock, 1);
    add_clocks(m.am_clock, 1);
    add_clocks(m.keyon_clock, 1);
    if (stopped || amp_stopped) {
      // A stopped LFO: the general loop takes over, and may pass the rest
      // of the span at once.
      m.pitch_stopped = stopped;
      m.amp_stopped = amp_stopped;
      ++t;
      break;
    }
  }
  return t;
}

using RunClocks = int32_t (*)(const Fixed&, Moving&, int32_t, int32_t);

template <int kLive>
int32_t run_live(const Fixed& k, Moving& m, int32_t t, int32_t last) {
  return run_clocks<(kLive & 1) != 0, (kLive & 2) != 0, (kLive & 4) != 0, (kLive & 8) != 0,
                    (kLive & 16) != 0>(k, m, t, last);
}

// One loop for each combination of live steps: slide 1, pitch LFO 2,
// amplitude LFO 4, fade 8, and 16 for a write interval of 1.
constexpr RunClocks kRuns[32] = {
    run_live<0>,  run_live<1>,  run_live<2>,  run_live<3>,  run_live<4>,  run_live<5>,
    run_live<6>,  run_live<7>,  run_live<8>,  run_live<9>,  run_live<10>, run_live<11>,
    run_live<12>, run_live<13>, run_live<14>, run_live<15>, run_live<16>, run_live<17>,
    run_live<18>, run_live<19>, run_live<20>, run_live<21>, run_live<22>, run_live<23>,
    run_live<24>, run_live<25>, run_live<26>, run_live<27>, run_live<28>, run_live<29>,
    run_live<30>, run_live<31>};

// The pitch ramp's slopes for its settings: where it starts and, for the
// sawtooth and the triangle, what it turns to.
const RampSlopes* pitch_ramp_slopes(RampSlopes& memo, int wave, int32_t depth, int32_t speed) {
  if (memo.wave == wave && memo.depth == depth && memo.speed == speed) return &memo;
  memo.wave = wave;
  memo.depth = depth;
  memo.speed = speed;
  memo.start = split_slope(0, depth, wave == 2 ? speed : 2 * speed);
  if (wave == 0) {
    memo.turns[0] = split_slope(-depth, depth, 4 * speed);
  } else if (wave == 2) {
    memo.turns[0] = split_slope(0, -2 * depth, 2 * speed);
    memo.turns[1] = split_slope(0, 2 * depth, 2 * speed);
    memo.largest_step = std::max(largest_step(memo.start),
                                 std::max(largest_step(memo.turns[0]), largest_step(memo.turns[1])));
  }
  return &memo;
}

// The amplitude ramp's slope at its start (its turns only flip it).
const RampSlopes* amp_ramp_slopes(RampSlopes& memo, int wave, int32_t depth, int32_t speed) {
  if (memo.wave == wave && memo.depth == depth && memo.speed == speed) return &memo;
  memo.wave = wave;
  memo.depth = depth;
  memo.speed = speed;
  const int32_t threshold = wave == 2 ? 2 * speed : 4 * speed;
  memo.start = split_slope(0, depth > 0 ? -depth : -depth - 1, threshold);
  return &memo;
}

// Moves `last` before `when` if that clock falls within t..last.
void stop_before(int32_t& last, int32_t t, int32_t when) {
  if (when >= t && when <= last) last = when - 1;
}

}  // namespace

int32_t render_regular_clocks(NoteCall& c, Span& s, int32_t t, const SpanProgress& g) {
  ShapingState& sh = c.ctx.shaping;
  NoteEngineState& e = sh.engine;
  if (static_cast<int64_t>(c.out.pos) + kClockRoom > c.out.buffer.capacity) return t;
  int32_t last = s.end;

  // Key-ons, table points and the controller-mode changes fall on clocks
  // known in advance; the run ends before them, but for table points that
  // only write the pressure, which it applies itself.
  const bool armed = e.lfo_armed != 0;
  const bool inline_points = g.tables_live && pressure_points_only(c);
  if (g.keying) stop_before(last, t, g.next_keyon);
  if (g.tables_live && s.point < 8 && !inline_points) stop_before(last, t, e.time_points[s.point]);
  if (armed && s.amp_run == LfoRun::kController) stop_before(last, t, s.am_delay);
  if (armed && s.pitch_run == LfoRun::kController) {
    // keyon_clock reaches pm_delay after this many clocks (it wraps).
    uint32_t d = static_cast<uint32_t>(s.pm_delay) - static_cast<uint32_t>(e.keyon_clock);
    if (static_cast<int64_t>(d) <= static_cast<int64_t>(last) - t) last = t + static_cast<int32_t>(d) - 1;
  }
  if (last < t) return t;

  const bool pitch = armed && s.pitch_run == LfoRun::kSoftware;
  const bool amp = armed && s.amp_run == LfoRun::kSoftware;
  const bool fade = c.v.fade.fade_state != 0;
  Fixed k;
  k.room_end = c.out.buffer.data + (c.out.buffer.capacity - kClockRoom);
  k.end = s.end;
  k.interval = s.bend_interval;
  k.channel = c.v.midi_channel;
  k.status_mode = c.ctx.midi.running.status_mode;
  k.bend_scaling = c.ctx.midi.controllers.bend_scaling;
  k.fixed_bend = c.v.bend_base + c.v.bend_legato_offset;
  k.slide_delay = c.slide.slide_delay;
  k.slide_amount = c.slide.slide_amount;
  k.slide_fine = c.slide.slide_fine;
  k.slide_mode = c.slide.slide_mode;
  k.pitch_wave = c.pitch.pm_wave;
  k.pitch_ramp = k.pitch_wave != 1 && k.pitch_wave < kFirstUserWave;
  k.pitch_speed = c.pitch.pm_speed;
  k.pitch_depth = s.pm_mode == 1 ? sixty_fourths_to_bend(s.pm_depth) : s.pm_depth;
  k.pitch_slopes = pitch && k.pitch_ramp
                       ? pitch_ramp_slopes(sh.pitch_slopes, k.pitch_wave, k.pitch_depth, k.pitch_speed)
                       : nullptr;
  k.pm_delay = s.pm_delay;
  k.pitch_waits_tables = e.table_state[0] == 0 && e.table_state[1] == 0;
  k.amp_wave = c.v.amp.am_wave;
  k.amp_ramp = k.amp_wave != 1 && k.amp_wave < kFirstUserWave;
  k.amp_speed = c.v.amp.am_speed;
  k.amp_depth = s.am_depth;
  k.amp_center = c.v.amp.am_center;
  k.amp_slopes = amp && k.amp_ramp ? amp_ramp_slopes(sh.amp_slopes, k.amp_wave, k.amp_depth, k.amp_speed)
                                   : nullptr;
  k.am_delay = s.am_delay;
  k.amp_number = c.v.amp.am_controller;
  k.fade_step_whole = c.v.fade.fade_step_whole;
  k.fade_speed2 = c.v.fade.fade_speed2;
  k.fade_state = c.v.fade.fade_state;
  k.fade_kind = c.v.fade.fade_kind;
  k.volume = c.v.volume;
  k.pressure_live = table_live(c, 2);
  k.time_points = e.time_points;
  k.pressure_table = c.v.tables.pressure_table;

  Moving m;
  m.p = c.out.here();
  m.pending = c.v.pending_delta;
  m.last_status = c.ctx.midi.running.last_status;
  m.last_bend = c.ctx.midi.controllers.last_bend;
  m.last_controller = c.ctx.midi.controllers.last_controller_value;
  m.last_volume = c.ctx.midi.controllers.last_volume;
  m.slide_offset = c.v.bend_slide_offset;
  m.lfo_offset = c.v.bend_lfo_offset;
  m.pl = sh.pitch_lfo;
  m.al = sh.amp_lfo;
  m.pm_clock = e.pm_clock;
  m.am_clock = e.am_clock;
  m.keyon_clock = e.keyon_clock;
  m.slide_counter = sh.slide_write_counter;
  m.slide_fraction = c.slide_fraction;
  m.fade_delay = c.v.fade.fade_delay;
  m.fade_level = c.v.fade.fade_level;
  m.fade_fraction = c.v.fade.fade_fraction;
  m.pitch_stopped = false;
  m.amp_stopped = false;
  m.point = s.point;
  m.point_time = inline_points && s.point < 8 ? e.time_points[s.point] : kNoPoint;
  m.last_pressure = sh.last_pressure;
  m.pressure_state = e.table_state[2];
  m.point_applied_at = s.point_applied_at;

  const int live = (g.slide_live ? 1 : 0) | (pitch ? 2 : 0) | (amp ? 4 : 0) | (fade ? 8 : 0) |
                   (k.interval == 1 ? 16 : 0);
  t = kRuns[live](k, m, t, last);

  c.out.pos = static_cast<int32_t>(m.p - c.out.buffer.data);
  c.v.pending_delta = m.pending;
  c.ctx.midi.running.last_status = m.last_status;
  c.ctx.midi.controllers.last_bend = m.last_bend;
  c.ctx.midi.controllers.last_controller_value = m.last_controller;
  c.ctx.midi.controllers.last_volume = m.last_volume;
  c.v.bend_slide_offset = m.slide_offset;
  c.v.bend_lfo_offset = m.lfo_offset;
  sh.pitch_lfo = m.pl;
  sh.amp_lfo = m.al;
  e.pm_clock = m.pm_clock;
  e.am_clock = m.am_clock;
  e.keyon_clock = m.keyon_clock;
  sh.slide_write_counter = m.slide_counter;
  c.slide_fraction = m.slide_fraction;
  c.v.fade.fade_delay = m.fade_delay;
  c.v.fade.fade_level = m.fade_level;
  c.v.fade.fade_fraction = m.fade_fraction;
  s.point = m.point;
  sh.last_pressure = m.last_pressure;
  e.table_state[2] = m.pressure_state;
  s.point_applied_at = m.point_applied_at;
  if (m.pitch_stopped) s.pitch_run = LfoRun::kNone;
  if (m.amp_stopped) s.amp_run = LfoRun::kNone;
  return t;
}

}  // namespace kelvo::internal
