// The clock loop of one span: key-ons (strummed or together), then the
// modulation steps, one clock at a time. Clocks on which nothing can happen
// any more are passed in one addition; runs of regular clocks go to the fast
// path (regular_clocks.cc), and this loop renders the clocks it leaves.
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "midi/emitters.h"
#include "shaping/note_call.h"
#include "shaping/note_engine.h"
#include "shaping/note_lists.h"

namespace kelvo::internal {

// Counts clocks stepped one at a time or on the fast path; past the bound of
// a conversion it ends (status 1).
static void count_clock_steps(ConversionContext& ctx, int64_t n) {
  ctx.clock_steps += n;
  if (ctx.clock_steps > kMaxClockSteps) fatal(ctx, 1, msg::kTooManyClockSteps, static_cast<int>(kMaxClockSteps));
}

void make_room(ConversionContext& ctx, ChunkWriter& out, int32_t n) {
  if (static_cast<int64_t>(out.pos) + n > out.buffer.capacity) reserve(ctx, out, n);
}

int write_bend(NoteCall& c) {
  return advance(c.out, write_pitch_bend(c.ctx.midi, c.out.here(), c.v.pending_delta, c.v.bend_base,
                                         c.v.bend_slide_offset, c.v.bend_legato_offset,
                                         c.v.bend_lfo_offset, c.v.midi_channel));
}

static Span open_span(const NoteCall& c, int32_t end, bool rest) {
  Span s;
  s.end = end;
  s.rest = rest;
  s.pm_depth = c.pitch.pm_depth;
  s.pm_delay = c.pitch.pm_delay;
  s.pm_mode = c.pitch.pm_mode;
  s.am_depth = c.v.amp.am_depth;
  s.am_delay = c.v.amp.am_delay;
  s.am_mode = c.v.amp.am_mode;
  s.bend_interval = c.v.bend_interval;
  if (s.pm_depth > 0 && (c.v.modulation_enables & kEnablePitchLfo))
    s.pitch_run = s.pm_mode == 0 ? LfoRun::kController : LfoRun::kSoftware;
  if (s.am_depth != static_cast<int8_t>(0x80) && (c.v.modulation_enables & kEnableAmpLfo))
    s.amp_run = s.am_mode == 0 ? LfoRun::kController : LfoRun::kSoftware;
  return s;
}

// Keys on the notes due at clock t; returns false once the list is exhausted.
static bool key_on_due(NoteCall& c, const uint8_t* list, int32_t t, int32_t& next_time,
                       int& taken) {
  NoteEngineState& e = c.ctx.shaping.engine;
  while (t == next_time) {
    if (taken >= kListSlots || list[taken] == kNoNote) return false;
    uint8_t note = list[taken++];
    if (!sounding_contains(e, note)) {
      advance(c.out, write_event3(c.ctx.midi, c.out.here(), c.v.pending_delta, 0x90 + c.v.midi_channel, note,
                                  c.v.velocity & 0xFF));
      c.v.pending_delta = 0;
      e.keyon_clock = 0;
      sounding_add(e, note);
    }
    next_time += c.strum;
    e.lfo_armed = 1;
  }
  return true;
}

// Clocks on which nothing happens.
static void pass_clocks(NoteCall& c, int32_t n) {
  NoteEngineState& e = c.ctx.shaping.engine;
  c.v.pending_delta += n;
  add_clocks(e.pm_clock, n);
  add_clocks(e.am_clock, n);
  add_clocks(e.keyon_clock, n);
}

// At the end of every span: a table applied in it is not applied again in
// the next, one that was not may be.
static void negate_table_states(NoteEngineState& e) {
  for (int8_t& state : e.table_state) state = static_cast<int8_t>(-state);
}

// Whether the steps after a key-on can be regular: a modulation runs, and
// a table point on the key-on clock can only write the pressure, which the
// fast path does. A plain note's key-on clock stays in the clock loop, as
// the rest of its span passes at once.
static bool modulated(const NoteCall& c, const Span& s, const SpanProgress& g) {
  return (!g.tables_live || pressure_points_only(c)) &&
         (g.slide_live || c.v.fade.fade_state != 0 || s.pitch_run != LfoRun::kNone ||
          s.amp_run != LfoRun::kNone);
}

int render_span(NoteCall& c, int32_t start, int32_t end, bool keyon, const uint8_t* list,
                bool rest) {
  NoteEngineState& e = c.ctx.shaping.engine;
  const int32_t first = c.out.pos;
  Span s = open_span(c, end, rest);
  const StepTables& tb = c.v.tables;
  SpanProgress g;
  g.keying = keyon && !rest;
  g.next_keyon = start;
  g.tables_live = !rest && (tb.pm_count || tb.am_count || tb.pressure_count);
  g.slide_live = c.slide.slide_mode != 0;
  const bool fast = !c.ctx.shaping.clock_by_clock;
  int taken = 0;

  if (!g.tables_live && !g.slide_live && c.v.fade.fade_state == 0 && s.pitch_run == LfoRun::kNone &&
      s.amp_run == LfoRun::kNone && (!g.keying || c.strum == 0)) {
    // Nothing live: the notes key on at the first clock and the span passes
    // at once.
    if (start <= end) {
      if (g.keying) {
        make_room(c.ctx, c.out, kClockRoom);
        key_on_due(c, list, start, g.next_keyon, taken);
        count_clock_steps(c.ctx, 1);
      }
      pass_clocks(c, end - start + 1);
    }
    negate_table_states(e);
    return c.out.pos - first;
  }

  int32_t t = start;
  while (t <= end) {
    bool lfo_live = e.lfo_armed && (s.pitch_run != LfoRun::kNone || s.amp_run != LfoRun::kNone);
    if (!g.keying && !g.tables_live && !g.slide_live && !lfo_live && c.v.fade.fade_state == 0) {
      pass_clocks(c, end - t + 1);
      break;
    }
    // The key-ons come first on their clock; in a modulated span the fast
    // path may then render the clock's steps.
    const bool keys_now = g.keying && t == g.next_keyon;
    if (keys_now) {
      make_room(c.ctx, c.out, kClockRoom);
      g.keying = key_on_due(c, list, t, g.next_keyon, taken);
    }
    if (fast && (!keys_now || modulated(c, s, g))) {
      int32_t next = render_regular_clocks(c, s, t, g);
      if (next != t) {
        count_clock_steps(c.ctx, next - t);
        t = next;
        continue;
      }
    }
    count_clock_steps(c.ctx, 1);
    // A table point the fast path applied was written into room made for
    // the whole clock, as here.
    const bool point_applied = s.point_applied_at == t;
    if (!keys_now && !point_applied) make_room(c.ctx, c.out, kClockRoom);

    if (g.tables_live && !point_applied) step_tables(c, s, t);
    if (g.slide_live && c.slide.slide_delay <= t) {
      if (t == c.slide.slide_delay) {
        c.slide_fraction = 0;
        c.ctx.shaping.slide_write_counter = 0;
      }
      slide_step(c, t == end ? 1 : s.bend_interval);
    }
    if (e.lfo_armed) {
      mode0_lfos(c, s, t);
      if (s.pitch_run == LfoRun::kSoftware) pitch_lfo_step(c, s, t);
      if (s.amp_run == LfoRun::kSoftware) amp_lfo_step(c, s, t);
    }
    if (c.v.fade.fade_state != 0) {
      fade_step(c);
      if (c.v.fade.fade_level <= 0 && c.v.fade.fade_state == -1) {
        // The fade-out is complete: the rest of the span passes silently.
        c.v.pending_delta += end - t + 1;
        break;
      }
    }
    c.v.pending_delta += 1;
    add_clocks(e.pm_clock, 1);
    add_clocks(e.am_clock, 1);
    add_clocks(e.keyon_clock, 1);
    ++t;
  }

  negate_table_states(e);
  return c.out.pos - first;
}

}  // namespace kelvo::internal
