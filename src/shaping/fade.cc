// One clock of a fade. The level (0..128) moves one unit every
// 256 / fade_speed2 clocks and is written at most once per change: scaled
// into the volume controller (only once the track has written a volume), or
// as a master-volume exclusive message chosen by the exclusive header.
#include "base/context.h"
#include "midi/emitters.h"
#include "shaping/note_call.h"

namespace kelvo::internal {

static int write_master_volume(NoteCall& c, int level) {
  const uint8_t* h = c.v.exclusive_header;
  uint8_t l = static_cast<uint8_t>(level < 0 ? 0 : (level > 127 ? 127 : level));
  int form;
  uint8_t data[4];
  if (h[0] == 0x41 && h[2] == 0x16) {
    form = 1;
    data[0] = 0x10, data[1] = 0x00, data[2] = 0x16, data[3] = l;
  } else if (h[0] == 0x41 && (h[2] == 0x42 || h[2] == 0x45)) {
    form = 1;
    data[0] = 0x40, data[1] = 0x00, data[2] = 0x04, data[3] = l;
  } else if (h[0] == 0x43) {
    form = 2;
    data[0] = 0x00, data[1] = 0x00, data[2] = 0x04, data[3] = l;
  } else {
    return 0;  // no master volume known for this maker or model
  }
  return advance(c.out, write_exclusive(c.ctx.midi, c.out.here(), c.v.pending_delta, h, data, 4, form,
                                        c.v.running_status_mode));
}

int fade_step(NoteCall& c) {
  FadeState& f = c.v.fade;
  if (f.fade_delay > 0) {
    f.fade_delay -= 1;
    return 0;
  }
  f.fade_level = static_cast<int16_t>(f.fade_level + f.fade_step_whole);
  f.fade_fraction = static_cast<uint16_t>(f.fade_fraction + f.fade_speed2);
  if (f.fade_fraction <= 255) return 0;
  f.fade_fraction = static_cast<uint16_t>(f.fade_fraction - 256);
  f.fade_level = static_cast<int16_t>(f.fade_level + f.fade_state);
  if (f.fade_level > 128) {
    f.fade_level = 128;
    return 0;
  }
  if (f.fade_kind != 0) return write_master_volume(c, f.fade_level);
  int32_t v = (static_cast<int32_t>(f.fade_level) * c.v.volume) >> 7;
  v = v < 0 ? 0 : (v > 127 ? 127 : v);
  if (!volume_written(c.ctx.midi)) return 0;
  return advance(c.out, write_volume(c.ctx.midi, c.out.here(), c.v.pending_delta,
                                     static_cast<uint16_t>(v), c.v.midi_channel));
}

}  // namespace kelvo::internal
