// The LFOs in controller mode: one delayed controller change per note. The
// modulation wheel counts its delay from the note-on, the amplitude
// controller from the start of the tie chain.
#include "base/context.h"
#include "midi/emitters.h"
#include "shaping/note_call.h"

namespace kelvo::internal {

int mode0_lfos(NoteCall& c, Span& s, int32_t t) {
  NoteEngineState& e = c.ctx.shaping.engine;
  int n = 0;
  if (s.pitch_run == LfoRun::kController && e.keyon_clock == s.pm_delay)
    n += advance(
        c.out, write_modulation(c.ctx.midi, c.out.here(), c.v.pending_delta, s.pm_depth, c.v.midi_channel));
  if (s.amp_run == LfoRun::kController && t == s.am_delay)
    n += advance(c.out, write_controller_if_changed(c.ctx.midi, c.out.here(), c.v.pending_delta,
                                                    c.v.amp.am_controller,
                                                    static_cast<uint8_t>(s.am_depth), c.v.midi_channel));
  return n;
}

}  // namespace kelvo::internal
