// The three eight-step tables, applied at the note's eight time points.
// Entry 7 also stands for the value the previous note ended on, which is
// what entry 0 is compared with.
#include "base/context.h"
#include "midi/emitters.h"
#include "shaping/note_call.h"

namespace kelvo::internal {

static int pitch_point(NoteCall& c, Span& s, int32_t t, int k) {
  ShapingState& sh = c.ctx.shaping;
  const int16_t* table = c.v.tables.pm_table;
  int n = 0;
  if (s.pm_mode == 0) {
    n = advance(c.out,
                write_modulation(c.ctx.midi, c.out.here(), c.v.pending_delta, table[k], c.v.midi_channel));
  } else {
    s.pm_depth = table[k];
    s.pm_delay = t;
    s.pitch_run = LfoRun::kSoftware;
    bool keeps = (k >= 2 && table[k] == table[k - 1]) || (k == 0 && table[0] == table[7]);
    if (c.pitch.pm_sync == 0 && !keeps) {
      restart_lfo(sh.pitch_lfo);
      c.v.bend_lfo_offset = 0;
      sh.engine.pm_clock = 0;
    }
  }
  sh.engine.table_state[0] = 1;
  return n;
}

static int amp_point(NoteCall& c, Span& s, int32_t t, int k) {
  ShapingState& sh = c.ctx.shaping;
  const int16_t* table = c.v.tables.am_table;
  int n = 0;
  if (s.am_mode == 0) {
    n = advance(c.out,
                write_controller_if_changed(c.ctx.midi, c.out.here(), c.v.pending_delta,
                                            c.v.amp.am_controller, table[k] & 0xFF, c.v.midi_channel));
  } else {
    s.am_depth = static_cast<int8_t>(table[k] & 0xFF);
    s.am_delay = t;
    // Unlike the pitch table, the amplitude LFO restarts only on a repeated
    // value.
    bool repeats = (k >= 2 && table[k] == table[k - 1]) || (k == 0 && table[0] == table[7]);
    if (c.v.amp.am_sync == 0 && repeats) {
      restart_lfo(sh.amp_lfo);
      sh.engine.am_clock = 0;
    }
  }
  sh.engine.table_state[1] = 1;
  return n;
}

static int pressure_point(NoteCall& c, int k) {
  ShapingState& sh = c.ctx.shaping;
  int16_t v = c.v.tables.pressure_table[k];
  if (v == sh.last_pressure) return 0;
  int n = advance(
      c.out, write_event2(c.ctx.midi, c.out.here(), c.v.pending_delta, 0xD0 + c.v.midi_channel, v & 0xFF));
  c.v.pending_delta = 0;
  sh.last_pressure = v;
  sh.engine.table_state[2] = 1;
  return n;
}

bool table_live(const NoteCall& c, int which) {
  static constexpr uint8_t kEnables[3] = {kEnablePitchLfo, kEnableAmpLfo, kEnablePressure};
  const StepTables& tb = c.v.tables;
  const uint8_t counts[3] = {tb.pm_count, tb.am_count, tb.pressure_count};
  return counts[which] && c.ctx.shaping.engine.table_state[which] >= 0 &&
         (c.v.modulation_enables & kEnables[which]);
}

bool pressure_points_only(const NoteCall& c) { return !table_live(c, 0) && !table_live(c, 1); }

int step_tables(NoteCall& c, Span& s, int32_t t) {
  NoteEngineState& e = c.ctx.shaping.engine;
  int n = 0;
  // One point per clock at most. In a very short step several points share a
  // clock; only the first of them applies there, and the points after it
  // wait for a clock equal to their own time, which has already passed.
  if (s.point < 8 && t == e.time_points[s.point]) {
    int k = s.point++;
    if (table_live(c, 0)) n += pitch_point(c, s, t, k);
    if (table_live(c, 1)) n += amp_point(c, s, t, k);
    if (table_live(c, 2)) n += pressure_point(c, k);
  }
  return n;
}

}  // namespace kelvo::internal
