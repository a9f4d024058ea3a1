/*
 * Translates between the public typed options and the flat record the conversion runs on. Going
 * in, numeric fields pass through take(), which checks them against the same ranges as the
 * command-line switches. Going out, nothing is checked, and the modes are read back from the sign
 * of the numeric fields.
 */
#include "api/options_map.h"

#include <cstring>

#include "driver/command_line.h"

namespace kelvo::internal {

namespace {

// Takes `value` into `field`; the first field outside the range of its
// switch is noted as refused, and the conversion never uses it.
void take(ConversionOptions& o, int32_t& field, int value, char letter, const char* name) {
  field = value;
  SwitchRange r = switch_range(letter);
  // Only the first refusal is kept, so the order of the calls below decides which field is
  // reported. The last member tells too high (true) from too low (false).
  if ((value < r.low || value > r.high) && !o.refused.field) o.refused = {name, letter, value > r.high};
}

}  // namespace

ConversionOptions to_conversion_options(const kelvo::Options& t) {
  ConversionOptions o;
  take(o, o.loop_count, t.loop_count, 'l', "loop_count");
  take(o, o.fade_speed, t.fade_speed, 'f', "fade_speed");
  take(o, o.fade_delay, t.fade_delay, 'd', "fade_delay");
  take(o, o.bend_interval, t.bend_interval, 'b', "bend_interval");
  take(o, o.exclusive_wait, t.exclusive_wait, 'x', "exclusive_wait");
  o.tempo_rounding = t.round_tempo;
  o.timer_a = t.timer_a;
  o.adjust_loops = t.fit_loops;
  switch (t.release) {
    case kelvo::ReleaseMode::kOff:
      // The release mode and its gate share one number: 0 is off, -1 omits key-offs, and a
      // positive value is the gate. The two constants bypass the range check, which is for the
      // caller's gate only.
      o.release_limit = 0;
      break;
    case kelvo::ReleaseMode::kOmitKeyOffs:
      o.release_limit = -1;
      break;
    case kelvo::ReleaseMode::kCutGates:
      take(o, o.release_limit, t.release_gate, 'r', "release_gate");
      break;
  }
  // Without embed_init the interval keeps the record's default, and init_interval is not even
  // checked.
  if (t.embed_init) take(o, o.reset_interval, t.init_interval, 'i', "init_interval");
  o.fm_tracks = t.fm_tracks;
  o.running_status_mode = t.running_status;
  take(o, o.buffer_kb, t.track_buffer_kb, 't', "track_buffer_kb");
  // An unset language or encoding stays unset in the record, so the choice is left open.
  if (t.language) o.language = *t.language == kelvo::Language::kEnglish ? Language::kEnglish : Language::kJapanese;
  if (t.encoding) o.encoding = *t.encoding == kelvo::Encoding::kUtf8 ? TextEncoding::kUtf8 : TextEncoding::kCp932;
  o.meta_text_utf8 = t.meta_text == kelvo::Encoding::kUtf8;
  return o;
}

kelvo::Options to_typed_options(const ConversionOptions& o) {
  kelvo::Options t;
  t.loop_count = o.loop_count;
  t.fade_speed = o.fade_speed;
  t.fade_delay = o.fade_delay;
  t.bend_interval = o.bend_interval;
  t.exclusive_wait = o.exclusive_wait;
  t.round_tempo = o.tempo_rounding;
  t.timer_a = o.timer_a != 0;
  t.fit_loops = o.adjust_loops != 0;
  // Zero enters neither branch and leaves the release mode at its default.
  if (o.release_limit < 0) {
    t.release = kelvo::ReleaseMode::kOmitKeyOffs;
  } else if (o.release_limit > 0) {
    t.release = kelvo::ReleaseMode::kCutGates;
    t.release_gate = o.release_limit;
  }
  // Zero is a real interval here; only a negative value means no set-up is embedded.
  t.embed_init = o.reset_interval >= 0;
  if (t.embed_init) t.init_interval = o.reset_interval;
  t.fm_tracks = o.fm_tracks != 0;
  t.running_status = o.running_status_mode != 0;
  t.track_buffer_kb = o.buffer_kb;
  // The length is bounded by the field's capacity, so a name that fills it without a terminating
  // zero is not read past its end.
  t.signature_file.assign(o.signature_name, strnlen(o.signature_name, kNameCapacity));
  if (o.language) t.language = *o.language == Language::kEnglish ? kelvo::Language::kEnglish : kelvo::Language::kJapanese;
  if (o.encoding) t.encoding = *o.encoding == TextEncoding::kUtf8 ? kelvo::Encoding::kUtf8 : kelvo::Encoding::kCp932;
  t.meta_text = o.meta_text_utf8 ? kelvo::Encoding::kUtf8 : kelvo::Encoding::kCp932;
  return t;
}

}  // namespace kelvo::internal
