/*
 * Checks the exact bytes that the event writers put into a caller's buffer. Each writer returns
 * the number of bytes it wrote, so a test builds a stream by adding that to its offset. MidiState
 * carries the running status and the last values written from one call to the next, so the order
 * of calls within a test decides what is expected. Writers that take a pending delta by reference
 * spend it on the first event they write and set it to 0; when a repeat is suppressed, they return
 * 0 and leave the delta alone.
 */
#include "midi/emitters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kelvo::internal;

namespace {

using Bytes = std::vector<uint8_t>;

// The caller advances n by each writer's return value; bytes() copies just the first n bytes, so
// the zeros behind them never enter a comparison.
struct Out {
  uint8_t buf[256] = {};
  int n = 0;
  Bytes bytes() const { return Bytes(buf, buf + n); }
};

// Seven bits go into each byte, highest group first, with the top bit set on all but the last
// byte. 0x4000 is 1 << 14, so its groups are 1, 0, 0 and its bytes 81 80 00. The cases sit on both
// sides of each change of length.
TEST(Vlq, WritesReadsAndMeasuresTheStandardForm) {
  struct Case {
    int32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x200000, {0x81, 0x80, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    uint8_t out[8];
    int n = write_vlq(out, c.value);
    EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.value;
    EXPECT_EQ(vlq_size(c.value), static_cast<int>(c.bytes.size())) << c.value;
    // Starts at a value that no case holds, so a read that leaves it untouched fails the
    // comparison below.
    int32_t back = -1;
    EXPECT_EQ(read_vlq_bounded(c.bytes.data(), c.bytes.data() + c.bytes.size(), back),
              static_cast<int>(c.bytes.size()));
    EXPECT_EQ(back, c.value);
  }
}

// Both bytes have the top bit set, so the number is still open when the end pointer is reached,
// and the reader returns 0 instead of a length.
TEST(Vlq, BoundedReadStopsAtTheEnd) {
  const uint8_t unfinished[] = {0x81, 0x80};
  int32_t v = 7;
  EXPECT_EQ(read_vlq_bounded(unfinished, unfinished + 2, v), 0);
  const uint8_t whole[] = {0x81, 0x00};
  EXPECT_EQ(read_vlq_bounded(whole, whole + 2, v), 2);
  EXPECT_EQ(v, 128);
}

TEST(RunningStatus, SameStatusIsLeftOutOnlyWhenRunningStatusIsOn) {
  MidiState st;
  Out o;
  // Mode 0xFE lets a repeated status byte be dropped and 0xFF writes it every time. Here the
  // second event shrinks to three bytes, while the third changes channel and needs its own 0xB1.
  set_running_status(st, 0xFE);
  o.n += write_event3(st, o.buf + o.n, 0, 0xB0, 7, 100);
  o.n += write_event3(st, o.buf + o.n, 0, 0xB0, 10, 64);
  o.n += write_event3(st, o.buf + o.n, 0, 0xB1, 10, 64);
  EXPECT_EQ(o.bytes(), (Bytes{0, 0xB0, 7, 100, 0, 10, 64, 0, 0xB1, 10, 64}));

  Out off;
  set_running_status(st, 0xFF);
  off.n += write_event3(st, off.buf + off.n, 0, 0xB0, 7, 100);
  // Two-byte and three-byte events share the remembered status, so this event would lose its 0xB0
  // if the mode were still 0xFE.
  off.n += write_event2(st, off.buf + off.n, 5, 0xB0, 10);
  EXPECT_EQ(off.bytes(), (Bytes{0, 0xB0, 7, 100, 5, 0xB0, 10}));
}

// Data bytes are masked to seven bits, not clamped: 200 becomes 72. A byte of 128 or more here
// would be taken for the status of a new event.
TEST(RunningStatus, DataBytesNeverLookLikeStatusBytes) {
  MidiState st;
  set_running_status(st, 0xFE);
  Out o;
  o.n += write_event3(st, o.buf, 0, 0x90, 60, 200);  // a velocity past 127
  o.n += write_event2(st, o.buf + o.n, 0, 0xC0, 0xFF);
  EXPECT_EQ(o.bytes(), (Bytes{0, 0x90, 60, 200 & 0x7F, 0, 0xC0, 0x7F}));
}

TEST(ChannelReset, SequenceLengthAndTiming) {
  MidiState st;
  set_running_status(st, 0xFE);
  uint8_t out[128];
  int32_t pending = 3;
  // The sizes agree with 19 events of one delta byte and two data bytes each: 57 bytes plus one
  // status for the controllers and one for the closing pitch bend give 59. Without running status
  // each event carries its status, 19 * 4 = 76.
  EXPECT_EQ(write_channel_reset(st, out, 0, pending, 2), 59);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(out[0], 3);  // the pending delta goes into the first event
  EXPECT_EQ(out[1], 0xB2);
  EXPECT_EQ((Bytes(out + 55, out + 59)), (Bytes{0, 0xE2, 0, 64}));

  set_running_status(st, 0xFF);
  pending = 0;
  EXPECT_EQ(write_channel_reset(st, out, 0, pending, 0), 76);
  pending = 0;
  set_running_status(st, 0xFE);
  // The third argument is the spacing in ticks. With nothing pending the first event already waits
  // 5, and the whole sequence takes 19 * 5 = 95 ticks.
  int n = write_channel_reset(st, out, 5, pending, 0);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(n, 59);
  EXPECT_EQ(channel_reset_length(5), 95);
}

// The bend is sent as sum + 8192 in two seven-bit halves, low half first: 683 gives 8875 = 69 *
// 128 + 43, hence 2B 45. With scaling on, 64 gives the same bytes as 683, and 768 reaches past the
// top and is clamped to 7F 7F.
TEST(PitchBend, ClampsSuppressesAndScales) {
  struct Case {
    int16_t a, b;
    uint8_t scaling;
    Bytes data;
  } cases[] = {
      {9000, 0, 0, {0x7F, 0x7F}},
      {-9000, 0, 0, {0x00, 0x00}},
      {0, 0, 0, {0x00, 0x40}},
      {683, 0, 0, {0x2B, 0x45}},
      {64, 0, 1, {0x2B, 0x45}},
      {-64, 0, 1, {0x55, 0x3A}},
      {768, 0, 1, {0x7F, 0x7F}},
      {20000, 20000, 0, {0x00, 0x00}},  // the 16-bit sum wraps negative, then clamps
  };
  for (const Case& c : cases) {
    // A fresh state for each case keeps all four bytes in the output. With a shared one, the
    // repeated status would be dropped, and the scaled 64 would be suppressed as a repeat of 683.
    // A fresh state writes even a sum of 0.
    MidiState st;
    set_running_status(st, 0xFE);
    set_bend_scaling(st, c.scaling);
    uint8_t out[8];
    int32_t pending = 0;
    int n = write_pitch_bend(st, out, pending, c.a, c.b, 0, 0, 3);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[1], 0xE3);
    EXPECT_EQ((Bytes(out + 2, out + 4)), c.data) << c.a << "+" << c.b;
  }

  MidiState st;
  set_running_status(st, 0xFE);
  uint8_t out[8];
  int32_t pending = 12;
  EXPECT_EQ(write_pitch_bend(st, out, pending, 100, 0, 0, 0, 0), 4);
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(pending, 0);
  // 50 + 25 + 25 makes the 100 written above, so the comparison is on the total and not on its
  // parts.
  pending = 9;
  // Same clamped sum: nothing is written and the delta is carried on.
  EXPECT_EQ(write_pitch_bend(st, out, pending, 50, 25, 25, 0, 0), 0);
  EXPECT_EQ(pending, 9);
}

TEST(Controllers, SuppressRepeatsAndClamp) {
  MidiState st;
  set_running_status(st, 0xFE);
  reset_controller_memory(st);
  Out o;
  int32_t pending = 0;
  o.n += write_modulation(st, o.buf + o.n, pending, 200, 0);
  EXPECT_EQ(o.bytes(), (Bytes{0, 0xB0, 1, 127}));
  // The memory holds the clamped value, so 127 counts as a repeat of the earlier 200.
  EXPECT_EQ(write_modulation(st, o.buf + o.n, pending, 127, 0), 0);
  o.n += write_modulation(st, o.buf + o.n, pending, -5, 0);
  EXPECT_EQ(o.buf[o.n - 1], 0);

  // The assignable-controller memory holds the value only, not the number.
  Out c;
  c.n += write_controller_if_changed(st, c.buf, pending, 11, 100, 0);
  EXPECT_EQ(c.bytes(), (Bytes{0, 11, 100}));  // running status from the modulation
  EXPECT_EQ(write_controller_if_changed(st, c.buf + c.n, pending, 7, 100, 0), 0);

  // Modulation and the assignable controller leave the volume's mark alone; write_volume sets it,
  // and resetting the controller memory clears it.
  EXPECT_FALSE(volume_written(st));
  Out v;
  v.n += write_volume(st, v.buf, pending, 90, 0);
  EXPECT_TRUE(volume_written(st));
  EXPECT_EQ(write_volume(st, v.buf + v.n, pending, 90, 0), 0);
  reset_controller_memory(st);
  EXPECT_FALSE(volume_written(st));
}

TEST(Controllers, PanAndBendRangeAlwaysWrite) {
  MidiState st;
  set_running_status(st, 0xFE);
  Out o;
  int32_t pending = 6;
  // The range is three controller events: 100 and 101 select parameter 0, then 6 carries the 12.
  // The pending 6 goes into the first one, and the other two run on its status.
  o.n += write_bend_range(st, o.buf, pending, 12, 1);
  EXPECT_EQ(o.bytes(), (Bytes{6, 0xB1, 100, 0, 0, 101, 0, 0, 6, 12}));
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(write_pan(st, o.buf, pending, 64, 1), 3);
  EXPECT_EQ(write_pan(st, o.buf, pending, 64, 1), 3);
}

TEST(Exclusive, ChecksumFormAndPlainForm) {
  MidiState st;
  const uint8_t roland[4] = {0x41, 0x10, 0x42, 0x12};
  const uint8_t data[4] = {0x40, 0x00, 0x7F, 0x00};
  uint8_t out[32];
  int32_t pending = 2;
  // The length byte 0x0A counts four header bytes, four data bytes, the checksum and the closing
  // F7. The checksum covers the data only: 0x40 + 0x7F = 191, which leaves 63 modulo 128, and 128
  // - 63 = 0x41.
  int n = write_exclusive(st, out, pending, roland, data, 4, 1, 1);
  EXPECT_EQ(Bytes(out, out + n),
            (Bytes{2, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(st.running.status_mode, 0xFE);

  const uint8_t yamaha[3] = {0x43, 0x10, 0x4C};
  const uint8_t d2[4] = {0x00, 0x00, 0x04, 0x64};
  // This form has a three-byte header and no checksum, so the length is 3 + 4 + 1 = 8. The call
  // with 1, 1 left the status mode at 0xFE; this one with 2, 0 leaves it at 0xFF.
  n = write_exclusive(st, out, pending, yamaha, d2, 4, 2, 0);
  EXPECT_EQ(Bytes(out, out + n), (Bytes{0, 0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 0x64, 0xF7}));
  EXPECT_EQ(st.running.status_mode, 0xFF);
}

}  // namespace
