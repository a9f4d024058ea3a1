// Byte writers for MIDI track data. Each appends at `out` and returns the
// number of bytes written; none checks capacity (the caller keeps room).
// Writers taking `pending_delta` by reference use it as the event's delta and
// set it to 0, and leave it untouched when they write nothing.
#pragma once

#include <cstdint>

#include "base/midi_state.h"

namespace kelvo::internal {

// Bend units of one semitone at the bend sensitivity of 12 semitones that
// the set-up events send (8192 / 12).
inline constexpr int32_t kBendPerSemitone = 683;

// Bend units of a depth or sample in 1/64 semitone (1067 / 100, about
// kBendPerSemitone / 64), truncated toward zero.
inline int32_t sixty_fourths_to_bend(int32_t v) { return v * 1067 / 100; }

// The range of a pitch bend value.
constexpr int32_t clamp_bend(int32_t v) { return v >= 8192 ? 8191 : (v < -8192 ? -8192 : v); }

// The range of a controller's data byte.
constexpr uint8_t clamp7(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 127 ? 127 : v)); }

// Variable-length quantities; values above 0x0FFFFFFF are outside the contract.
int write_long_vlq(uint8_t* out, int32_t value);
inline int write_vlq(uint8_t* out, int32_t value) {
  if (static_cast<uint32_t>(value) >= 0x80) return write_long_vlq(out, value);
  *out = static_cast<uint8_t>(value);
  return 1;
}
// Reads a quantity, never at or past `end`; returns the bytes read, 0 when
// the quantity does not end before it.
int read_vlq_bounded(const uint8_t* in, const uint8_t* end, int32_t& value);
int vlq_size(int32_t value);

// The channel-message writers come in two forms: on the chunk's MidiState,
// and inline on copies of its running status and controller memory, for the
// clock loops that keep those in registers.

inline void set_running_status(RunningStatus& rs, uint8_t v) {
  rs.last_status = v;
  rs.status_mode = v;
}
inline void set_running_status(MidiState& st, uint8_t v) { set_running_status(st.running, v); }

// A data byte with bit 7 set would be read as a status byte and break every
// event after it, so only the low seven bits of a data value are written.
inline uint8_t data_byte(int v) { return static_cast<uint8_t>(v & 0x7F); }

inline int put_status(RunningStatus& rs, uint8_t* out, int status) {
  uint8_t s = static_cast<uint8_t>(status);
  if (s == rs.last_status && rs.status_mode != 0xFF) return 0;
  *out = s;
  rs.last_status = s;
  return 1;
}

// What a caller knows of an event's status byte: nothing (it is tested),
// that it is the last one written under running status (it is left out), or
// that it differs from the last one written (it is written untested).
enum class StatusKnown : uint8_t { kNothing, kSame, kNew };

// kShortDelta: the delta is known to take one byte.
template <bool kShortDelta = false, StatusKnown kStatus = StatusKnown::kNothing>
inline int write_event3(RunningStatus& rs, uint8_t* out, int32_t delta, int status, int data1,
                        int data2) {
  int n = 1;
  if (kShortDelta)
    *out = static_cast<uint8_t>(delta);
  else
    n = write_vlq(out, delta);
  if constexpr (kStatus == StatusKnown::kNothing) {
    n += put_status(rs, out + n, status);
  } else if constexpr (kStatus == StatusKnown::kNew) {
    out[n++] = static_cast<uint8_t>(status);
    rs.last_status = static_cast<uint8_t>(status);
  }
  out[n++] = data_byte(data1);
  out[n++] = data_byte(data2);
  return n;
}
inline int write_event3(MidiState& st, uint8_t* out, int32_t delta, int status, int data1,
                        int data2) {
  return write_event3(st.running, out, delta, status, data1, data2);
}

inline int write_event2(RunningStatus& rs, uint8_t* out, int32_t delta, int status, int data1) {
  int n = write_vlq(out, delta);
  n += put_status(rs, out + n, status);
  out[n++] = data_byte(data1);
  return n;
}
inline int write_event2(MidiState& st, uint8_t* out, int32_t delta, int status, int data1) {
  return write_event2(st.running, out, delta, status, data1);
}

// The 19-event channel initialisation sequence, events `interval` apart.
int write_channel_reset(MidiState& st, uint8_t* out, int32_t interval, int32_t& pending_delta,
                        int channel);
int32_t channel_reset_length(int32_t interval);

int write_pan(MidiState& st, uint8_t* out, int32_t& pending_delta, int value, int channel);
int write_bend_range(MidiState& st, uint8_t* out, int32_t& pending_delta, int semitones,
                     int channel);

// The pitch bend of a sum of the bend components (added in 16 bits by the
// caller): clamped, and not written when it is the last bend written.
// kSteady: the caller knows that the sum is within the range, bends are
// unscaled and the delta takes one byte; kStatus: what it knows of the
// status; kChanged: that the bend is not the last one written. What is known
// is not tested.
template <bool kSteady = false, StatusKnown kStatus = StatusKnown::kNothing, bool kChanged = false>
inline int write_bend_sum(RunningStatus& rs, ControllerMemory& cm, uint8_t* out,
                          int32_t& pending_delta, int16_t sum, int channel) {
  int16_t bend = kSteady ? sum : static_cast<int16_t>(clamp_bend(sum));
  if (!kChanged && bend == cm.last_bend) return 0;
  cm.last_bend = bend;
  int32_t value = bend;
  if (!kSteady && cm.bend_scaling) value = clamp_bend(value * kBendPerSemitone / 64);
  value += 8192;
  int n = write_event3<kSteady, kStatus>(rs, out, pending_delta, 0xE0 + channel, value & 0x7F,
                                         (value >> 7) & 0x7F);
  pending_delta = 0;
  return n;
}
inline int write_pitch_bend(MidiState& st, uint8_t* out, int32_t& pending_delta, int16_t base,
                            int16_t slide, int16_t legato, int16_t lfo, int channel) {
  // The components add in 16 bits: a sum past the range wraps, as it always has.
  int16_t sum = static_cast<int16_t>(base + slide + legato + lfo);
  return write_bend_sum(st.running, st.controllers, out, pending_delta, sum, channel);
}

// A controller whose last value is remembered in `last`: a value the same as
// it is not written again. kShortDelta: the delta is known to take one byte;
// kStatus and kChanged as for a bend.
template <bool kShortDelta = false, StatusKnown kStatus = StatusKnown::kNothing,
          bool kChanged = false, typename Value>
inline int write_if_new(RunningStatus& rs, Value& last, uint8_t* out, int32_t& pending_delta,
                        int controller, Value value, int channel) {
  if (!kChanged && value == last) return 0;
  last = value;
  int n = write_event3<kShortDelta, kStatus>(rs, out, pending_delta, 0xB0 + channel, controller,
                                             value);
  pending_delta = 0;
  return n;
}

// Suppressed when the value byte is the last written, whatever the number.
template <bool kShortDelta = false, StatusKnown kStatus = StatusKnown::kNothing,
          bool kChanged = false>
inline int write_controller_if_changed(RunningStatus& rs, ControllerMemory& cm, uint8_t* out,
                                       int32_t& pending_delta, int controller, int value,
                                       int channel) {
  return write_if_new<kShortDelta, kStatus, kChanged>(rs, cm.last_controller_value, out,
                                                      pending_delta, controller,
                                                      static_cast<uint8_t>(value), channel);
}
inline int write_controller_if_changed(MidiState& st, uint8_t* out, int32_t& pending_delta,
                                       int controller, int value, int channel) {
  return write_controller_if_changed(st.running, st.controllers, out, pending_delta, controller,
                                     value, channel);
}

// Clamped to 0..127.
inline int write_modulation(RunningStatus& rs, ControllerMemory& cm, uint8_t* out,
                            int32_t& pending_delta, int16_t value, int channel) {
  return write_if_new(rs, cm.last_modulation, out, pending_delta, 1,
                      static_cast<int16_t>(clamp7(value)), channel);
}
inline int write_modulation(MidiState& st, uint8_t* out, int32_t& pending_delta, int16_t value,
                            int channel) {
  return write_modulation(st.running, st.controllers, out, pending_delta, value, channel);
}

// Not clamped: callers pass 0..127.
inline int write_volume(RunningStatus& rs, ControllerMemory& cm, uint8_t* out,
                        int32_t& pending_delta, uint16_t value, int channel) {
  return write_if_new(rs, cm.last_volume, out, pending_delta, 7, value, channel);
}
inline int write_volume(MidiState& st, uint8_t* out, int32_t& pending_delta, uint16_t value,
                        int channel) {
  return write_volume(st.running, st.controllers, out, pending_delta, value, channel);
}

inline bool volume_written(const ControllerMemory& cm) { return cm.last_volume != 0x8000; }
inline bool volume_written(const MidiState& st) { return volume_written(st.controllers); }
void reset_controller_memory(MidiState& st);
void set_bend_scaling(MidiState& st, uint8_t flag);

// One exclusive event. Form 1: four header bytes and a Roland checksum over
// the data; form 2: three header bytes, no checksum. running_status_option 1
// leaves running status on afterwards (0xFE), else off (0xFF).
int write_exclusive(RunningStatus& rs, uint8_t* out, int32_t& pending_delta, const uint8_t* header,
                    const uint8_t* data, int count, int form, int running_status_option);
inline int write_exclusive(MidiState& st, uint8_t* out, int32_t& pending_delta,
                           const uint8_t* header, const uint8_t* data, int count, int form,
                           int running_status_option) {
  return write_exclusive(st.running, out, pending_delta, header, data, count, form,
                         running_status_option);
}

}  // namespace kelvo::internal
