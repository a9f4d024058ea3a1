// One clock of the slide (portamento or automatic bend). The bend written on
// a clock shows the slide as it stood after the previous clock.
#include "base/context.h"
#include "shaping/note_call.h"

namespace kelvo::internal {

int slide_step(NoteCall& c, int interval) {
  ShapingState& sh = c.ctx.shaping;
  int n = 0;
  sh.slide_write_counter = static_cast<uint8_t>(sh.slide_write_counter + 1);
  if (sh.slide_write_counter >= interval) {
    n = write_bend(c);
    sh.slide_write_counter = 0;
  }
  c.v.bend_slide_offset = static_cast<int16_t>(c.v.bend_slide_offset + c.slide.slide_amount);
  // A fine part above 255 outgrows the one carry per clock; the 32-bit
  // fraction then wraps, as it always has.
  c.slide_fraction = static_cast<int32_t>(static_cast<uint32_t>(c.slide_fraction) + c.slide.slide_fine);
  if (c.slide_fraction > 255) {
    c.slide_fraction -= 256;
    c.v.bend_slide_offset = static_cast<int16_t>(c.v.bend_slide_offset + c.slide.slide_mode);
  }
  return n;
}

}  // namespace kelvo::internal
