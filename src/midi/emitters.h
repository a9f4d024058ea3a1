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
inline int32_t clamp_bend(int32_t v) { return v >= 8192 ? 8191 : (v < -8192 ? -8192 : v); }

// The range of a controller's data byte.
inline uint8_t clamp7(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 127 ? 127 : v)); }

// Variable-length quantities; values above 0x0FFFFFFF are outside the contract.
int write_vlq(uint8_t* out, int32_t value);
int read_vlq(const uint8_t* in, int32_t& value);
// Like read_vlq but never reads at or past `end`; returns 0 when the
// quantity does not end before it.
int read_vlq_bounded(const uint8_t* in, const uint8_t* end, int32_t& value);
int vlq_size(int32_t value);

void set_running_status(MidiState& st, uint8_t v);
int write_event3(MidiState& st, uint8_t* out, int32_t delta, int status, int data1, int data2);
int write_event2(MidiState& st, uint8_t* out, int32_t delta, int status, int data1);

// The 19-event channel initialisation sequence, events `interval` apart.
int write_channel_reset(MidiState& st, uint8_t* out, int32_t interval, int32_t& pending_delta,
                        int channel);
int32_t channel_reset_length(int32_t interval);

int write_pan(MidiState& st, uint8_t* out, int32_t& pending_delta, int value, int channel);
int write_bend_range(MidiState& st, uint8_t* out, int32_t& pending_delta, int semitones,
                     int channel);
int write_pitch_bend(MidiState& st, uint8_t* out, int32_t& pending_delta, int16_t base,
                     int16_t slide, int16_t legato, int16_t lfo, int channel);
int write_controller_if_changed(MidiState& st, uint8_t* out, int32_t& pending_delta,
                                int controller, int value, int channel);
int write_modulation(MidiState& st, uint8_t* out, int32_t& pending_delta, int16_t value,
                     int channel);
int write_volume(MidiState& st, uint8_t* out, int32_t& pending_delta, uint16_t value,
                 int channel);
bool volume_written(const MidiState& st);
void reset_controller_memory(MidiState& st);
void set_bend_scaling(MidiState& st, uint8_t flag);

// One exclusive event. Form 1: four header bytes and a Roland checksum over
// the data; form 2: three header bytes, no checksum. running_status_option 1
// leaves running status on afterwards (0xFE), else off (0xFF).
int write_exclusive(MidiState& st, uint8_t* out, int32_t& pending_delta, const uint8_t* header,
                    const uint8_t* data, int count, int form, int running_status_option);

}  // namespace kelvo::internal
