// Running status and the controller memory belong to the chunk being
// written; the callers reset them at the start of every chunk.
#include "midi/emitters.h"

namespace kelvo::internal {

// Groups are collected lowest first and written in reverse, with the top bit set on each byte but
// the last. 200 gives groups 0x48 and 0x01, written as 81 48. Zero still takes one byte, and four
// groups are the limit, so only the low 28 bits are written.
int write_long_vlq(uint8_t* out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 4);
  for (int i = 0; i < n; ++i) {
    uint8_t b = groups[n - 1 - i];
    out[i] = (i < n - 1) ? static_cast<uint8_t>(b | 0x80) : b;
  }
  return n;
}

// Returns the number of bytes used, or 0 with value 0 when end comes before a byte with a clear
// top bit. The bytes 81 48 give 200 and return 2.
int read_vlq_bounded(const uint8_t* in, const uint8_t* end, int32_t& value) {
  uint32_t v = 0;
  int n = 0;
  while (in + n < end) {
    uint8_t b = in[n++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      value = static_cast<int32_t>(v);
      return n;
    }
  }
  value = 0;
  return 0;
}

int vlq_size(int32_t value) {
  if (value < 0x80) return 1;
  if (value < 0x4000) return 2;
  if (value < 0x200000) return 3;
  return 4;
}

int write_channel_reset(MidiState& st, uint8_t* out, int32_t interval, int32_t& pending_delta,
                        int channel) {
  // Order matters: controllers 101 and 100 select a registered parameter, and the data entry (6,
  // 38) after them applies to it. The three selections are fine tuning, coarse tuning and bend
  // range, set to centre, centre and 12 semitones.
  static const uint8_t kControllers[18][2] = {
      {121, 0}, {125, 0}, {127, 0}, {122, 127}, {101, 0}, {100, 1}, {6, 64},  {38, 0}, {101, 0},
      {100, 2}, {6, 64},  {101, 0}, {100, 0},   {6, 12},  {7, 63},  {10, 64}, {1, 0},  {64, 0}};
  int n = 0;
  int32_t delta = interval + pending_delta;
  for (const auto& c : kControllers) {
    // Only the first event carries the pending time; the others are spaced by interval alone.
    n += write_event3(st, out + n, delta, 0xB0 + channel, c[0], c[1]);
    delta = interval;
  }
  // Data bytes 0 and 64 make 8192, the centre of the bend range.
  n += write_event3(st, out + n, interval, 0xE0 + channel, 0, 64);
  pending_delta = 0;
  return n;
}

// 18 controllers plus one bend, each after interval: 2 clocks give 38. Pending time is not
// included, and the factor must follow the size of the controller table.
int32_t channel_reset_length(int32_t interval) { return 19 * interval; }

int write_pan(MidiState& st, uint8_t* out, int32_t& pending_delta, int value, int channel) {
  int n = write_event3(st, out, pending_delta, 0xB0 + channel, 10, value);
  pending_delta = 0;
  return n;
}

int write_bend_range(MidiState& st, uint8_t* out, int32_t& pending_delta, int semitones,
                     int channel) {
  // Parameter 0 must be selected before controller 6 sets its semitones. The later events have
  // delta 0, so all three fall on the same clock.
  int n = write_event3(st, out, pending_delta, 0xB0 + channel, 100, 0);
  n += write_event3(st, out + n, 0, 0xB0 + channel, 101, 0);
  n += write_event3(st, out + n, 0, 0xB0 + channel, 6, semitones);
  pending_delta = 0;
  return n;
}

void reset_controller_memory(MidiState& st) {
  // These start values lie outside what a MIDI message can carry (0x80 is one above the 7-bit
  // maximum), so no real value equals them.
  st.controllers.last_bend = -32768;
  st.controllers.last_modulation = -32768;
  st.controllers.last_volume = 0x8000;
  st.controllers.last_controller_value = 0x80;
}

void set_bend_scaling(MidiState& st, uint8_t flag) { st.controllers.bend_scaling = flag; }

int write_exclusive(RunningStatus& rs, uint8_t* out, int32_t& pending_delta, const uint8_t* header,
                    const uint8_t* data, int count, int form, int running_status_option) {
  int n = write_vlq(out, pending_delta);
  pending_delta = 0;
  int h = form == 1 ? 4 : 3;
  out[n++] = 0xF0;
  // The length leaves out F0 but counts the closing F7 and, in form 1, the checksum: 5 data bytes
  // give 4 + 5 + 1 + 1 = 11.
  n += write_vlq(out + n, h + count + 1 + (form == 1 ? 1 : 0));
  for (int i = 0; i < h; ++i) out[n++] = header[i];
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    out[n++] = data[i];
    sum += data[i];
  }
  // Data and checksum together add up to a multiple of 128; the header is not summed. For 40 00 7F
  // 00 the sum is 191 and the checksum 0x41.
  if (form == 1) out[n++] = static_cast<uint8_t>((-sum) & 0x7F);
  out[n++] = 0xF7;
  set_running_status(rs, running_status_option == 1 ? 0xFE : 0xFF);
  return n;
}

}  // namespace kelvo::internal
