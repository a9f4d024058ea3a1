// The parameter blocks that the track interpreter keeps and hands to the
// note engine with every note-type command. Field widths are those the
// driver uses; the arithmetic on them depends on the widths.
#pragma once

#include <cstdint>

namespace kelvo::internal {

// The LFO waves built in (pm_wave, am_wave); user waves are kFirstUserWave
// and up (base/wave_table.h).
inline constexpr uint8_t kSawtooth = 0;
inline constexpr uint8_t kSquare = 1;
inline constexpr uint8_t kTriangle = 2;
inline constexpr uint8_t kOneShot = 3;

// The LFO modes (pm_mode, am_mode): one controller change per note (the
// modulation wheel, the amplitude controller), or a software LFO, whose
// pitch depth in mode kLfoSixtyFourths is in 1/64 semitone and otherwise in
// bend units.
inline constexpr uint8_t kLfoController = 0;
inline constexpr uint8_t kLfoSixtyFourths = 1;

// The slide modes (slide_mode), their sign the direction of the fine part's
// carry: none, a portamento, an automatic bend (which the note start turns
// into a portamento-like slide of its own slope).
inline constexpr int8_t kSlideNone = 0;
inline constexpr int8_t kSlidePortamento = 1;
inline constexpr int8_t kSlideAutoBend = 2;
inline bool is_slide(int8_t mode, int8_t kind) { return mode == kind || mode == -kind; }

// The fade states (fade_state): none, fading in, fading out (FFH).
inline constexpr int8_t kFadeNone = 0;
inline constexpr int8_t kFadeIn = 1;
inline constexpr int8_t kFadeOut = -1;
// The fade kinds (fade_kind): the volume controller scaled, or the master
// volume by exclusive message, for the 41H/16H devices (level 0..100) or
// any other.
inline constexpr uint8_t kFadeVolume = 0;
inline constexpr uint8_t kFadeMaster16H = 1;
inline constexpr uint8_t kFadeMaster = 2;

struct PitchLfoParams {
  int32_t pm_delay = 0;
  int16_t pm_depth = 0;
  uint16_t pm_speed = 6;
  uint8_t pm_sync = 0;
  uint8_t pm_wave = kTriangle;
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
  uint8_t am_wave = kTriangle;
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
  int8_t fade_state = kFadeNone;
  uint8_t fade_kind = kFadeVolume;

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
