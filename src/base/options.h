// The option record that the command line fills and the driver hands down.
#pragma once

#include <cstdint>

namespace kelvo::internal {

inline constexpr int kNameCapacity = 2048;  // bytes of each name field, NUL included

struct ConversionOptions {
  int32_t buffer_kb = 16;          // -t: KiB of every fresh chunk buffer
  uint8_t timer_a = 0;             // -A: tempo values are TIMER-A values
  int8_t reset_interval = -1;      // -I: -1 off, n >= 0 clocks between init events
  int8_t release_limit = 0;        // -R: 0 off, -1 without number, n the number
  uint8_t bend_interval = 1;       // -B: clocks between generated changes, 1..127
  int8_t exclusive_wait = 0;       // -X: clocks before each common-section exclusive
  int32_t loop_count = 2;          // -L: passes of a [do]...[loop] body
  uint8_t fm_tracks = 0;           // -m: convert FM tracks too
  uint8_t running_status_mode = 1; // -s sets 0: every event carries its status
  uint8_t adjust_loops = 0;        // -J: fit every loop to the longest track
  int8_t fade_speed = 10;          // -F: closing fade-out speed, 0 = none
  int32_t fade_delay = 0;          // -D: clocks before the closing fade starts
  char input_name[kNameCapacity] = {};
  char output_name[kNameCapacity] = {};
  char signature_name[kNameCapacity] = {};
};

}  // namespace kelvo::internal
