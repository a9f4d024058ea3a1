// Modulation and fade commands. They only set the parameters that the note
// engine turns into events while notes play; switching a modulation off
// writes the one event that returns its controller or bend to rest.
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/wave_table.h"
#include "midi/emitters.h"
#include "shaping/note_engine.h"
#include "track/command_set.h"
#include "track/handlers.h"

namespace kelvo::internal {

namespace {

// Marks an argument byte that leaves the stored parameter alone, so FFH itself cannot be set as a
// value through the commands that test for it.
constexpr uint8_t kUnchanged = 0xFF;
// Equals -128 in the signed am_depth. The table and controller commands store it in place of a
// depth; cmd_amp_depth takes its byte unchecked, so an argument of 80H gives the same value.
constexpr int8_t kAmpDepthOff = static_cast<int8_t>(0x80);

void enable(TrackState& ts, uint8_t bit) { ts.modulation_enables |= bit; }
void disable(TrackState& ts, uint8_t bit) { ts.modulation_enables &= static_cast<uint8_t>(~bit); }

void restart_pitch_lfo(ConversionContext& ctx, TrackState& ts) { reset_pitch_lfo(ctx, ts.tie_open); }
// The rest value is read at the moment of the call, so a command that changes am_rest_value must
// do so before restarting.
void restart_amp_lfo(ConversionContext& ctx, TrackState& ts) {
  reset_amp_lfo(ctx, ts.amp.am_rest_value, ts.tie_open);
}

// Waveforms 0-3 are built in, 8-31 are user waves; anything else plays as a
// triangle.
void validate_waveform(ConversionContext& ctx, uint8_t& wave) {
  // Values 4-7 and 32 upward are replaced in place, so the warning is not repeated when a later
  // command keeps the repaired wave.
  if (wave <= kOneShot || (wave >= kFirstUserWave && wave <= kLastUserWave)) return;
  put_to(ctx.messages, msg::kModBadWaveform);
  wave = kTriangle;
}

// Eight argument bytes give entries 0-7; FFH repeats the entry before (for
// entry 0, the entry the table ended on).
void read_step_table(TrackState& ts, int16_t* table) {
  // Entries are filled in ascending order in the live table, so a run of FFH carries one value
  // along: 40H FFH FFH 20H gives 64, 64, 64, 32. Entry 7 is still the old one while entry 0 is
  // worked out.
  for (int j = 0; j < 8; ++j) {
    uint8_t b = take_byte(ts);
    if (b != kUnchanged) table[j] = b;
    else table[j] = table[j == 0 ? 7 : j - 1];
  }
}

// A mask byte and eight values that are always present; a clear bit j
// repeats the entry before instead of taking value j.
template <typename Read>
void read_masked_table(TrackState& ts, int16_t* table, Read read_value) {
  uint8_t mask = take_byte(ts);
  for (int j = 0; j < 8; ++j) {
    // The value is read before its mask bit is tested, because read_pos must pass all eight;
    // otherwise leftover bytes would run as commands. With mask 05H the entries become v0, v0, v2
    // and then v2 up to the end.
    int16_t v = read_value(ts);
    if (mask & (1 << j)) table[j] = v;
    else table[j] = table[j == 0 ? 7 : j - 1];
  }
}

}  // namespace

// Choosing a wave also takes that LFO out of controller mode, while other modes stay as they are.
// FFH keeps both wave and mode.
void cmd_waveforms(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint8_t pm = take_byte(ts);
  uint8_t am = take_byte(ts);
  if (pm != kUnchanged) {
    ts.pitch.pm_wave = pm;
    if (ts.pitch.pm_mode == kLfoController) ts.pitch.pm_mode = kLfoSixtyFourths;
  }
  if (am != kUnchanged) {
    ts.amp.am_wave = am;
    if (ts.amp.am_mode == kLfoController) ts.amp.am_mode = kLfoSixtyFourths;
  }
  // Both stored waves are checked, including one that FFH left unchanged.
  validate_waveform(ctx, ts.pitch.pm_wave);
  validate_waveform(ctx, ts.amp.am_wave);
}

void cmd_modes(ConversionContext&, TrackState& ts, uint8_t) {
  uint8_t pm = take_byte(ts);
  uint8_t am = take_byte(ts);
  if (pm != kUnchanged) ts.pitch.pm_mode = pm;
  if (am != kUnchanged) ts.amp.am_mode = am;
  // The test looks at the stored mode, not the argument, so even FFH clears the table count unless
  // the LFO is in controller mode.
  if (ts.pitch.pm_mode != kLfoController) ts.tables.pm_count = 0;
  if (ts.amp.am_mode != kLfoController) ts.tables.am_count = 0;
}

void cmd_amp_controller(ConversionContext&, TrackState& ts, uint8_t) {
  // The order of the pointers is the order of the argument bytes; each may be FFH on its own.
  uint8_t* fields[] = {&ts.amp.am_controller, &ts.amp.am_rest_value, &ts.amp.am_center};
  for (uint8_t* field : fields) {
    uint8_t b = take_byte(ts);
    if (b != kUnchanged) *field = b;
  }
  enable(ts, kEnableAmpLfo);
  ts.amp.am_depth = kAmpDepthOff;
}

void cmd_sync(ConversionContext&, TrackState& ts, uint8_t) {
  uint8_t pm = take_byte(ts);
  uint8_t am = take_byte(ts);
  if (pm != kUnchanged) ts.pitch.pm_sync = pm;
  if (am != kUnchanged) ts.amp.am_sync = am;
}

void cmd_amp_table_controller(ConversionContext&, TrackState& ts, uint8_t) {
  uint8_t b = take_byte(ts);
  if (b != kUnchanged) ts.amp.am_controller = b;
  ts.amp.am_rest_value = 0;
  ts.amp.am_center = 0;
  // The count is set to 1, not incremented, and neither the enable bit nor am_depth changes here.
  ts.tables.am_count = 1;
}

// A6H fades the volume controller; CCH fades the master volume by exclusive
// message, the level of the 41H/16H devices running 0..100.
void cmd_fade(ConversionContext&, TrackState& ts, uint8_t command) {
  // The sign gives the direction and the magnitude the speed: 05H fades out and FBH (-5) fades in,
  // both with fade_speed2 = 10; 0 cancels the fade.
  int8_t s = static_cast<int8_t>(take_byte(ts));
  FadeState& f = ts.fade;
  if (command == 0xA6)
    f.fade_kind = kFadeVolume;
  else if (ts.exclusive_header[0] == 0x41 && ts.exclusive_header[2] == 0x16)
    f.fade_kind = kFadeMaster16H;
  else
    f.fade_kind = kFadeMaster;
  // A fade-in starts below zero. A fade-out must start above zero, since the dispatch loop ends
  // the track once a fade-out's level is 0 or less, and it checks right after this command.
  if (s < 0) f.fade_level = -1;
  else f.fade_level = (command == 0xCC && f.fade_kind == kFadeMaster16H) ? 100 : 128;
  f.fade_state = s < 0 ? kFadeIn : s == 0 ? kFadeNone : kFadeOut;
  f.fade_speed2 = static_cast<uint8_t>(2 * (s < 0 ? -s : s));
  f.fade_fraction = 0;
}

void cmd_amp_depth(ConversionContext& ctx, TrackState& ts, uint8_t) {
  ts.amp.am_depth = static_cast<int8_t>(take_byte(ts));
  restart_amp_lfo(ctx, ts);
  // A plain depth and a step table exclude each other, so setting one withdraws the other.
  ts.tables.am_count = 0;
  enable(ts, kEnableAmpLfo);
}

void cmd_pitch_switch(ConversionContext& ctx, TrackState& ts, uint8_t) {
  if (take_byte(ts) != 0) {
    enable(ts, kEnablePitchLfo);
  } else {
    ts.out.pos += write_modulation(ctx.midi, ts.out.here(), ts.pending_delta, 0, ts.midi_channel);
    // Depth and table count are both dropped, so switching on again restores neither; a depth or
    // table command has to supply them anew.
    ts.tables.pm_count = 0;
    ts.pitch.pm_depth = 0;
    disable(ts, kEnablePitchLfo);
  }
  restart_pitch_lfo(ctx, ts);
  ts.bend_lfo_offset = 0;
}

void cmd_amp_switch(ConversionContext& ctx, TrackState& ts, uint8_t) {
  if (take_byte(ts) != 0) {
    enable(ts, kEnableAmpLfo);
  } else {
    // The rest value goes to whichever controller is selected at this moment, and out.pos advances
    // by the returned length.
    ts.out.pos += write_controller_if_changed(ctx.midi, ts.out.here(), ts.pending_delta,
                                              ts.amp.am_controller, ts.amp.am_rest_value,
                                              ts.midi_channel);
    ts.amp.am_depth = static_cast<int8_t>(ts.amp.am_rest_value);
    ts.tables.am_count = 0;
    disable(ts, kEnableAmpLfo);
  }
  restart_amp_lfo(ctx, ts);
}

void cmd_slide_switch(ConversionContext& ctx, TrackState& ts, uint8_t) {
  if (take_byte(ts) != 0) {
    enable(ts, kEnableSlide);
    return;
  }
  // Inside a tie the bend stays where the slide has taken it.
  if (ts.tie_open == 0) {
    // The slide's share of the bend is cleared before put_pitch_bend, which works from the track
    // state.
    ts.bend_slide_offset = 0;
    ts.bend_base = 0;
    put_pitch_bend(ctx, ts);
  }
  // slide_saved is left alone, so cmd_enables can still bring the automatic bend back.
  ts.slide.slide_mode = kSlideNone;
  ts.slide_done = 0;
  disable(ts, kEnableSlide);
}

// The pressure table is switched with the opposite sense: 0 turns it on.
void cmd_pressure_switch(ConversionContext&, TrackState& ts, uint8_t) {
  if (take_byte(ts) != 0) {
    ts.tables.pressure_count = 0;
    disable(ts, kEnablePressure);
  } else {
    enable(ts, kEnablePressure);
  }
}

void cmd_bend_legato(ConversionContext&, TrackState& ts, uint8_t) {
  ts.bend_legato = take_byte(ts);
  // Only a zero argument drops the offset gathered so far; any other value leaves it in place.
  if (ts.bend_legato == 0) ts.bend_legato_offset = 0;
}

void cmd_enables(ConversionContext&, TrackState& ts, uint8_t) {
  // Replaces all enable bits at once, without restarting an LFO or writing an event.
  ts.modulation_enables = take_byte(ts);
  if (ts.modulation_enables & kEnableSlide) {
    // Notes may have cleared the live slide since cmd_auto_bend: portamento_note resets the mode,
    // and other notes zero the amount outside an automatic bend. The saved copy restores all four
    // values.
    ts.slide.slide_amount = static_cast<uint16_t>(ts.slide_saved[0]);
    ts.slide.slide_fine = static_cast<uint16_t>(ts.slide_saved[1]);
    ts.slide.slide_delay = ts.slide_saved[2];
    ts.slide.slide_mode = static_cast<int8_t>(ts.slide_saved[3]);
  }
}

void cmd_speeds(ConversionContext&, TrackState& ts, uint8_t) {
  uint16_t pm = take_be16(ts);
  uint16_t am = take_be16(ts);
  // Here zero means unchanged, unlike the FFH and FFFFH of the other commands.
  if (pm != 0) ts.pitch.pm_speed = pm;
  if (am != 0) ts.amp.am_speed = am;
}

void cmd_auto_bend(ConversionContext&, TrackState& ts, uint8_t) {
  ts.read_pos += 4;  // not used
  ts.slide.slide_amount = take_be16(ts);
  ts.slide.slide_fine = take_be16(ts);
  ts.slide.slide_delay = take_be16(ts);
  // Doubling turns 1 into 2 and FFH (-1) into -2, the modes that auto_bend recognises, so later
  // notes keep the amount.
  ts.slide.slide_mode = static_cast<int8_t>(2 * static_cast<int8_t>(take_byte(ts)));
  ts.slide_saved[0] = static_cast<int16_t>(ts.slide.slide_amount);
  ts.slide_saved[1] = static_cast<int16_t>(ts.slide.slide_fine);
  ts.slide_saved[2] = ts.slide.slide_delay;
  ts.slide_saved[3] = ts.slide.slide_mode;
  ts.slide_done = 0;
  enable(ts, kEnableSlide);
}

void cmd_pressure_table(ConversionContext&, TrackState& ts, uint8_t) {
  read_step_table(ts, ts.tables.pressure_table);
  ts.tables.pressure_count++;
  enable(ts, kEnablePressure);
}

void cmd_pitch_table(ConversionContext& ctx, TrackState& ts, uint8_t) {
  read_step_table(ts, ts.tables.pm_table);
  ts.tables.pm_count++;
  // The depth is zeroed so that the table replaces it; cmd_pitch_depth does the reverse by
  // clearing pm_count.
  ts.pitch.pm_depth = 0;
  restart_pitch_lfo(ctx, ts);
  enable(ts, kEnablePitchLfo);
}

void cmd_amp_table(ConversionContext& ctx, TrackState& ts, uint8_t) {
  read_step_table(ts, ts.tables.am_table);
  ts.tables.am_count++;
  ts.amp.am_depth = kAmpDepthOff;
  restart_amp_lfo(ctx, ts);
  enable(ts, kEnableAmpLfo);
}

void cmd_pitch_depth(ConversionContext& ctx, TrackState& ts, uint8_t) {
  // The word is signed: FF00H is a depth of -256.
  ts.pitch.pm_depth = static_cast<int16_t>(take_be16(ts));
  ts.tables.pm_count = 0;
  restart_pitch_lfo(ctx, ts);
  enable(ts, kEnablePitchLfo);
}

void cmd_delays(ConversionContext&, TrackState& ts, uint8_t) {
  uint16_t pm = take_be16(ts);
  uint16_t am = take_be16(ts);
  // FFFFH keeps the old delay, while zero is stored as a real delay.
  if (pm != 0xFFFF) ts.pitch.pm_delay = pm;
  if (am != 0xFFFF) ts.amp.am_delay = am;
}

void cmd_pitch_mask_table(ConversionContext& ctx, TrackState& ts, uint8_t) {
  // Values are signed words, so the command takes 17 argument bytes: the mask and eight pairs.
  read_masked_table(ts, ts.tables.pm_table,
                    [](TrackState& t) { return static_cast<int16_t>(take_be16(t)); });
  ts.tables.pm_count++;
  ts.pitch.pm_depth = 0;
  restart_pitch_lfo(ctx, ts);
  enable(ts, kEnablePitchLfo);
}

void cmd_amp_mask_table(ConversionContext& ctx, TrackState& ts, uint8_t) {
  // Values are signed bytes, so F0H is stored as -16, where cmd_amp_table would store 240.
  read_masked_table(ts, ts.tables.am_table,
                    [](TrackState& t) { return static_cast<int16_t>(static_cast<int8_t>(take_byte(t))); });
  restart_amp_lfo(ctx, ts);
  ts.tables.am_count++;
  ts.amp.am_depth = kAmpDepthOff;
  enable(ts, kEnableAmpLfo);
}


}  // namespace kelvo::internal
