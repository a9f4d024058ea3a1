// The settings of one conversion, as the command line or the library's
// typed options give them, handed down by the driver.
#pragma once

#include <cstdint>
#include <optional>

#include "base/messages.h"

namespace kelvo::internal {

inline constexpr int kNameCapacity = 2048;  // bytes of each name field, NUL included

// A field of the library's typed options outside the range of its switch.
struct FieldRefusal {
  const char* field = nullptr;  // "loop_count"; null: none
  char letter = 0;              // the switch that sets it
  bool too_big = false;         // above the range, else below it
};

struct ConversionOptions {
  int32_t buffer_kb = 16;          // -t: KiB of every fresh chunk buffer
  uint8_t timer_a = 0;             // -A: tempo values are TIMER-A values
  int32_t reset_interval = -1;     // -I: -1 off, n >= 0 clocks between init events
  int32_t release_limit = 0;       // -R: 0 off, -1 without number, n the number
  int32_t bend_interval = 1;       // -B: clocks between generated changes, 1..127
  int32_t exclusive_wait = 0;      // -X: clocks before each common-section exclusive
  int32_t loop_count = 2;          // -L: passes of a [do]...[loop] body
  uint8_t fm_tracks = 0;           // -m: convert FM tracks too
  uint8_t running_status_mode = 1; // -s sets 0: every event carries its status
  uint8_t adjust_loops = 0;        // -J: fit every loop to the longest track
  int32_t fade_speed = 10;         // -F: closing fade-out speed, 0 = none
  int32_t fade_delay = 0;          // -D: clocks before the closing fade starts
  bool tempo_rounding = false;     // -U: tempo values are rounded, not truncated
  bool meta_text_utf8 = false;     // --meta-text=utf-8
  // --lang and --encoding, put over the style the message stream asks for.
  std::optional<Language> language;
  std::optional<TextEncoding> encoding;
  // Refused after the banner, before anything is read.
  FieldRefusal refused;
  char input_name[kNameCapacity] = {};
  char output_name[kNameCapacity] = {};
  char signature_name[kNameCapacity] = {};
};

}  // namespace kelvo::internal
