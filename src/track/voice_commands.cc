// Channel-voice commands: program, channel, controllers, pan, volume,
// velocity and pitch bend. Every event goes out on midi_channel at
// pending_delta; values stay in the track's state as the commands compute
// them (the emitters write only seven bits of each data byte).
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "midi/emitters.h"
#include "track/command_set.h"

namespace kelvo::internal {

void put_controller(ConversionContext& ctx, TrackState& ts, int controller, int value) {
  ts.out.pos += write_event3(ctx.midi, ts.out.here(), ts.pending_delta, 0xB0 + ts.midi_channel,
                             controller, value);
  ts.pending_delta = 0;
}

void put_note_on(ConversionContext& ctx, TrackState& ts, int note, int velocity) {
  ts.out.pos += write_event3(ctx.midi, ts.out.here(), ts.pending_delta, 0x90 + ts.midi_channel,
                             note, velocity);
  ts.pending_delta = 0;
}

void put_pitch_bend(ConversionContext& ctx, TrackState& ts) {
  ts.out.pos += write_pitch_bend(ctx.midi, ts.out.here(), ts.pending_delta, ts.bend_base,
                                 ts.bend_slide_offset, ts.bend_legato_offset, ts.bend_lfo_offset,
                                 ts.midi_channel);
}

static void put_pan(ConversionContext& ctx, TrackState& ts) {
  ts.out.pos += write_pan(ctx.midi, ts.out.here(), ts.pending_delta, ts.pan, ts.midi_channel);
}

void cmd_restore_velocity(ConversionContext&, TrackState& ts, uint8_t) {
  ts.velocity = ts.base_velocity;
}

void cmd_relative_bend(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  uint16_t amount = take_be16(ts);
  uint16_t base = static_cast<uint16_t>(ts.bend_base);
  ts.bend_base = static_cast<int16_t>(command == 0x96 ? base + amount : base - amount);
  put_pitch_bend(ctx, ts);
}

void cmd_program_change(ConversionContext& ctx, TrackState& ts, uint8_t) {
  int program = take_byte(ts) - 1;
  ts.out.pos += write_event2(ctx.midi, ts.out.here(), ts.pending_delta, 0xC0 + ts.midi_channel,
                             program);
  ts.pending_delta = 0;
}

void cmd_set_channel(ConversionContext&, TrackState& ts, uint8_t) {
  // The argument counts like the track table's channel byte (9 = channel 1).
  // Outside 9..24 the status bytes would turn into other kinds of message,
  // so the channel wraps into 0..15.
  ts.midi_channel = (take_byte(ts) - 9) & 0x0F;
}

void cmd_damper(ConversionContext& ctx, TrackState& ts, uint8_t) {
  put_controller(ctx, ts, 64, take_byte(ts) != 0 ? 127 : 0);
}

void cmd_bend_range(ConversionContext& ctx, TrackState& ts, uint8_t) {
  int semitones = take_byte(ts);
  ts.out.pos += write_bend_range(ctx.midi, ts.out.here(), ts.pending_delta, semitones,
                                 ts.midi_channel);
}

void cmd_volume(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  int arg = take_byte(ts);
  int16_t v = command == 0xAA ? static_cast<int16_t>(ts.volume + arg)
              : command == 0xAB ? static_cast<int16_t>(ts.volume - arg)
                                : static_cast<int16_t>(127 - arg);
  if (v > 127) {
    v = 127;
    put_to(ctx.messages, msg::kCmdVolumeOver);
  }
  if (v < 0) v = 0;
  ts.volume = v;
  int value;
  if (ts.fade.fade_state == kFadeNone || ts.fade.fade_kind != kFadeVolume) {
    ts.fade.fade_level = 128;
    ts.fade.fade_fraction = 0;
    value = ts.volume;
  } else {
    // A volume-scaled fade is running: the new volume enters at its level.
    value = (ts.volume * ts.fade.fade_level) >> 7;
    if (value > 127) value = 127;
    if (value < 0) value = 0;
  }
  ts.out.pos += write_volume(ctx.midi, ts.out.here(), ts.pending_delta,
                             static_cast<uint16_t>(value), ts.midi_channel);
}

void cmd_release_mode(ConversionContext& ctx, TrackState& ts, uint8_t) {
  ts.release_mode = take_byte(ts);
  if (ts.in->release_limit == -1) {
    ts.omit_key_off = ts.release_mode;
  } else {
    put_to(ctx.messages, msg::kCmdAtR);
  }
}

void cmd_key_on(ConversionContext& ctx, TrackState& ts, uint8_t) {
  put_note_on(ctx, ts, take_byte(ts), ts.velocity);
}

void cmd_volume_off(ConversionContext& ctx, TrackState& ts, uint8_t) {
  ts.out.pos += write_volume(ctx.midi, ts.out.here(), ts.pending_delta, 0, ts.midi_channel);
}

void cmd_pan_fixed(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  ts.pan = command == 0xB1 ? 0 : command == 0xB2 ? 127 : 64;
  put_pan(ctx, ts);
}

void cmd_pan(ConversionContext& ctx, TrackState& ts, uint8_t) {
  ts.pan = take_byte(ts);
  put_pan(ctx, ts);
}

void cmd_controller(ConversionContext& ctx, TrackState& ts, uint8_t) {
  int controller = take_byte(ts);
  int value = take_byte(ts);
  put_controller(ctx, ts, controller, value);
}

// The two clamps of the velocity family; each command applies only the one
// its direction can need.
static int16_t velocity_at_most_127(ConversionContext& ctx, int v) {
  if (v <= 127) return static_cast<int16_t>(v);
  put_to(ctx.messages, msg::kCmdVelocityOver);
  return 127;
}
static int16_t velocity_at_least_0(ConversionContext& ctx, int v) {
  if (v >= 0) return static_cast<int16_t>(v);
  put_to(ctx.messages, msg::kCmdVelocityUnder);
  return 0;
}

// B9H sets, CAH raises, CBH lowers both the velocity and the value it returns to.
void cmd_velocity(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  int arg = take_byte(ts);
  if (command == 0xB9) ts.velocity = velocity_at_most_127(ctx, arg);
  else if (command == 0xCA) ts.velocity = velocity_at_most_127(ctx, ts.velocity + arg);
  else ts.velocity = velocity_at_least_0(ctx, ts.velocity - arg);
  ts.base_velocity = ts.velocity;
}

void cmd_pan_relative(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  int arg = take_byte(ts);
  if (command == 0xC8) {
    ts.pan += arg;
    if (ts.pan > 127) ts.pan = 127;
  } else {
    ts.pan -= arg;
    if (ts.pan < 0) ts.pan = 0;
  }
  put_pan(ctx, ts);
}

void cmd_absolute_bend(ConversionContext& ctx, TrackState& ts, uint8_t) {
  ts.read_pos += 2;  // not used
  ts.bend_base = static_cast<int16_t>(take_be16(ts));
  ts.bend_slide_offset = 0;
  put_pitch_bend(ctx, ts);
  ts.slide.slide_mode = kSlideNone;
  ts.modulation_enables &= static_cast<uint8_t>(~kEnableSlide);
}

// Controllers from argument bytes, each left out when its byte is FFH.
static void put_controllers_unless_ff(ConversionContext& ctx, TrackState& ts,
                                      const int* controllers, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t v = take_byte(ts);
    if (v != 0xFF) put_controller(ctx, ts, controllers[i], v);
  }
}

void cmd_nrpn(ConversionContext& ctx, TrackState& ts, uint8_t) {
  static const int kControllers[] = {99, 98, 6, 38};
  put_controllers_unless_ff(ctx, ts, kControllers, 4);
}

void cmd_bank_select(ConversionContext& ctx, TrackState& ts, uint8_t) {
  static const int kControllers[] = {0, 32};
  put_controllers_unless_ff(ctx, ts, kControllers, 2);
}

// D9H sets the velocity of the next notes only; DAH and DBH set it relative
// to the value it returns to.
void cmd_note_velocity(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  int arg = take_byte(ts);
  if (command == 0xD9) ts.velocity = static_cast<int16_t>(arg);
  else if (command == 0xDA) ts.velocity = velocity_at_most_127(ctx, ts.base_velocity + arg);
  else ts.velocity = velocity_at_least_0(ctx, ts.base_velocity - arg);
}

void cmd_key_off_direct(ConversionContext& ctx, TrackState& ts, uint8_t) {
  int note = take_byte(ts);
  ts.velocity = take_byte(ts);
  put_note_on(ctx, ts, note, 0);
}

void cmd_key_on_direct(ConversionContext& ctx, TrackState& ts, uint8_t) {
  int note = take_byte(ts);
  ts.velocity = take_byte(ts);
  put_note_on(ctx, ts, note, ts.velocity);
}

}  // namespace kelvo::internal
