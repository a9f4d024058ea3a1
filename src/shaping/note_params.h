// The parameter blocks that the track interpreter keeps and hands to the
// note engine with every note-type command. Field widths are those the
// driver uses; the arithmetic on them depends on the widths.
#pragma once

#include <cstdint>

namespace kelvo::internal {

struct PitchLfoParams {
  int32_t pm_delay = 0;
  int16_t pm_depth = 0;
  uint16_t pm_speed = 6;
  uint8_t pm_sync = 0;
  uint8_t pm_wave = 2;
  uint8_t pm_mode = 0;

  bool operator==(const PitchLfoParams&) const = default;
};

// The amplitude LFO's depth when it is off.
inline constexpr int8_t kAmpOff = static_cast<int8_t>(0x80);

struct AmpLfoParams {
  uint8_t am_controller = 11;
  int8_t am_depth = kAmpOff;
  uint8_t am_rest_value = 127;
  uint8_t am_center = 127;
  int32_t am_delay = 0;
  uint16_t am_speed = 6;
  uint8_t am_sync = 0;
  uint8_t am_wave = 2;
  uint8_t am_mode = 0;

  bool operator==(const AmpLfoParams&) const = default;
};

struct SlideParams {
  int32_t slide_delay = 0;
  uint16_t slide_amount = 0;
  uint16_t slide_fine = 0;
  int8_t slide_mode = 0;

  bool operator==(const SlideParams&) const = default;
};

struct StepTables {
  uint8_t pm_count = 0;
  uint8_t am_count = 0;
  uint8_t pressure_count = 0;
  int16_t pm_table[9] = {};
  int16_t am_table[9] = {};
  int16_t pressure_table[9] = {};

  bool operator==(const StepTables&) const = default;
};

struct FadeState {
  uint8_t fade_speed2 = 0;
  int16_t fade_level = 128;
  uint16_t fade_fraction = 0;
  int32_t fade_delay = 0;
  int8_t fade_state = 0;  // 1 fading in, -1 (FFH) fading out, 0 none
  uint8_t fade_kind = 0;  // 0 volume-scaled, else master volume by exclusive

  bool operator==(const FadeState&) const = default;
};

// Bits of modulation_enables.
inline constexpr uint8_t kEnablePitchLfo = 1 << 0;
inline constexpr uint8_t kEnableAmpLfo = 1 << 1;
inline constexpr uint8_t kEnableSlide = 1 << 2;
inline constexpr uint8_t kEnablePressure = 1 << 3;

// What may be live in a note: an LFO that runs (it may still wait for its
// delay), a step table that is set.
inline bool pitch_lfo_runs(const PitchLfoParams& p, uint8_t enables) {
  return p.pm_depth > 0 && (enables & kEnablePitchLfo);
}
inline bool amp_lfo_runs(const AmpLfoParams& a, uint8_t enables) {
  return a.am_depth != kAmpOff && (enables & kEnableAmpLfo);
}
inline bool tables_set(const StepTables& t) { return t.pm_count || t.am_count || t.pressure_count; }

inline constexpr uint8_t kNoNote = 0xFF;  // ends a note list
inline constexpr uint8_t kRestNote = 0x80;
inline constexpr uint16_t kTieGate = 0xFFFF;

}  // namespace kelvo::internal
