// The emitters' memory shared by all writers of the chunk being written.
#pragma once

#include <cstdint>

namespace kelvo::internal {

struct RunningStatus {
  uint8_t last_status = 0;
  uint8_t status_mode = 0;  // 0xFF: running status off

  bool operator==(const RunningStatus&) const = default;
};

struct ControllerMemory {
  int16_t last_bend = -32768;
  int16_t last_modulation = -32768;
  uint16_t last_volume = 0x8000;
  uint8_t last_controller_value = 0x80;
  uint8_t bend_scaling = 0;  // non-zero: bend values are 1/64-semitone units

  bool operator==(const ControllerMemory&) const = default;
};

inline constexpr int kChannelFlags = 80;

struct MidiState {
  RunningStatus running;
  ControllerMemory controllers;
  uint8_t channel_reset_sent[kChannelFlags] = {};
};

}  // namespace kelvo::internal
