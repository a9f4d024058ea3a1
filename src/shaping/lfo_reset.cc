// Restarting the two LFOs. The interpreter's resets also disarm the LFOs
// outside a tie, so after an LFO command they wait for the next note.
#include "base/context.h"
#include "shaping/clock_rules.h"
#include "shaping/note_engine.h"

namespace kelvo::internal {

void reset_pitch_lfo(ConversionContext& ctx, uint8_t in_tie) {
  ShapingState& sh = ctx.shaping;
  restart_lfo(sh.pitch_lfo);
  if (!in_tie) sh.engine.lfo_armed = 0;
  sh.engine.pm_clock = sh.engine.tie_time;
}

void reset_amp_lfo(ConversionContext& ctx, uint8_t start_value, uint8_t in_tie) {
  ShapingState& sh = ctx.shaping;
  restart_lfo(sh.amp_lfo);
  sh.amp_lfo.am_value = start_value;
  if (!in_tie) sh.engine.lfo_armed = 0;
  sh.engine.am_clock = sh.engine.tie_time;
}

}  // namespace kelvo::internal
