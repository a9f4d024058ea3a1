// The clock loop of one span. The span's state is taken into plain values
// (clock_rules.h) and its clocks run in one body, compiled once with every
// step in and once for each set of steps that can be live, so that the steps
// that cannot run cost nothing. The clocks after the last live step ends
// pass at once; a span with nothing live never comes here (note_call.h).
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "midi/emitters.h"
#include "shaping/clock_rules.h"
#include "shaping/note_call.h"
#include "shaping/note_engine.h"
#include "shaping/note_lists.h"

namespace kelvo::internal {

void too_many_clock_steps(ConversionContext& ctx) {
  fatal(ctx, 1, msg::kTooManyClockSteps, static_cast<int>(kMaxClockSteps));
}

namespace {

// Built whole, member by member, rather than cleared and then filled in:
// every member is set, so a clearing before every span is work for nothing.
[[gnu::always_inline]] inline ClockInputs span_inputs(const NoteCall& c, int32_t end, bool rest, const uint8_t* list) {
  const VoiceState& v = c.v;
  const int32_t depth = c.pitch.pm_mode == kLfoSixtyFourths ? sixty_fourths_to_bend(c.pitch.pm_depth)
                                                             : c.pitch.pm_depth;
  RampSlopes& memo = c.ctx.shaping.pitch_slopes;
  if (memo.wave != c.pitch.pm_wave || memo.depth != depth || memo.speed != c.pitch.pm_speed)
    ramp_slopes(memo, c.pitch.pm_wave, depth, c.pitch.pm_speed);
  return ClockInputs{
      .end = end,
      .channel = v.midi_channel,
      .keys = KeyList{list, &c.ctx.shaping.engine, v.midi_channel, v.velocity, c.strum},
      .tables_live = !rest && tables_set(v.tables),
      .slide_live = c.slide.slide_mode != kSlideNone,
      .fixed_bend = v.bend_base + v.bend_legato_offset,
      .slide = c.slide,
      .bend_interval = v.bend_interval,
      .pm_wave = c.pitch.pm_wave,
      .pm_sync = c.pitch.pm_sync,
      .pm_speed = c.pitch.pm_speed,
      .ramp = memo,
      .am_controller = v.amp.am_controller,
      .am_center = v.amp.am_center,
      .am_wave = v.amp.am_wave,
      .am_sync = v.amp.am_sync,
      .am_speed = v.amp.am_speed,
      .enables = v.modulation_enables,
      .tables = &v.tables,
      .time_points = c.ctx.shaping.engine.time_points,
      .waves = &c.ctx.waves,
      .volume = v.volume,
      .fade_speed2 = v.fade.fade_speed2,
      .fade_state = v.fade.fade_state,
      .fade_kind = v.fade.fade_kind,
      .exclusive_header = v.exclusive_header,
      .running_status_mode = v.running_status_mode,
  };
}

// How an LFO runs from the start of a span.
LfoRun lfo_run(bool on, uint8_t mode) {
  if (!on) return LfoRun::kNone;
  return mode == kLfoController ? LfoRun::kController : LfoRun::kSoftware;
}

// What of a span's state lives on after it, each member beside its home in
// the voice, the engine, the emitters' memory or the call: one list, which
// takes the state in and puts it back. move(span's member, home's member).
template <typename Move>
[[gnu::always_inline]] inline void carried(ClockState& m, NoteCall& c, Move move) {
  ShapingState& sh = c.ctx.shaping;
  NoteEngineState& e = sh.engine;
  VoiceState& v = c.v;
  move(m.pending_delta, v.pending_delta);
  move(m.running, c.ctx.midi.running);
  move(m.controllers, c.ctx.midi.controllers);
  move(m.bend_slide_offset, v.bend_slide_offset);
  move(m.bend_lfo_offset, v.bend_lfo_offset);
  move(m.pitch_lfo, sh.pitch_lfo);
  move(m.amp_lfo, sh.amp_lfo);
  move(m.pm_clock, e.pm_clock);
  move(m.am_clock, e.am_clock);
  move(m.keyon_clock, e.keyon_clock);
  move(m.lfo_armed, e.lfo_armed);
  move(m.slide_write_counter, sh.slide_write_counter);
  move(m.slide_fraction, c.slide_fraction);
  move(m.fade_level, v.fade.fade_level);
  move(m.fade_fraction, v.fade.fade_fraction);
  move(m.fade_delay, v.fade.fade_delay);
  move(m.last_pressure, sh.last_pressure);
  for (int i = 0; i < 3; ++i) move(m.table_state[i], e.table_state[i]);
}

// The span's state: what lives on, from its homes, and the span's own.
[[gnu::always_inline]] inline ClockState load_state(NoteCall& c, bool keying, int32_t start) {
  const VoiceState& v = c.v;
  ClockState m;
  carried(m, c, [](auto& span, const auto& home) { span = home; });
  m.p = c.out.here();
  m.pm_depth = c.pitch.pm_depth;
  m.pm_delay = c.pitch.pm_delay;
  m.pm_mode = c.pitch.pm_mode;
  m.am_depth = v.amp.am_depth;
  m.am_delay = v.amp.am_delay;
  m.am_mode = v.amp.am_mode;
  m.pitch_run = lfo_run(pitch_lfo_runs(c.pitch, v.modulation_enables), c.pitch.pm_mode);
  m.amp_run = lfo_run(amp_lfo_runs(v.amp, v.modulation_enables), v.amp.am_mode);
  m.point = 0;
  m.keying = keying;
  m.next_keyon = start;
  m.taken = 0;
  return m;
}

[[gnu::always_inline]] inline void store_state(NoteCall& c, ClockState& m) {
  c.out.pos = static_cast<int32_t>(m.p - c.out.buffer.data);
  carried(m, c, [](const auto& span, auto& home) { home = span; });
}

// Whether an LFO runs as a software ramp (sawtooth, triangle, one-shot).
bool software_ramp(LfoRun run, int wave) {
  return run == LfoRun::kSoftware && wave != kSquare && wave < kFirstUserWave;
}

// The loop for the steps that can run from here on: one compiled for them
// when the LFOs that run are software ramps and no table applies, else the
// one with every step in.
unsigned live_steps(const ClockInputs& k, const ClockState& m) {
  unsigned live = 0;
  if (k.tables_live) {
    if (table_applies(k, m, 0) || table_applies(k, m, 1)) return kLiveAll;
    live |= kLiveFadeOrPressure;
  }
  if (k.slide_live) live |= kLiveSlide;
  if (m.lfo_armed && m.pitch_run != LfoRun::kNone) {
    if (!software_ramp(m.pitch_run, k.pm_wave)) return kLiveAll;
    live |= kLivePitch;
  }
  if (m.lfo_armed && m.amp_run != LfoRun::kNone) {
    if (!software_ramp(m.amp_run, k.am_wave)) return kLiveAll;
    live |= kLiveAmp;
  }
  if (k.fade_state != kFadeNone) live |= kLiveFadeOrPressure;
  return live;
}

// Where a run of clocks ended: the first clock it did not render, and
// whether the span is done.
struct RunEnd {
  int32_t t;
  bool span_done;
};

// One clock with every step in, for the loops compiled for live steps on
// the clocks that are not quiet: few, and this keeps those loops small.
[[gnu::noinline]] ClockEnd other_clock(const ClockInputs& k, ClockState& m, int32_t t) {
  return run_clock<kLiveAll>(k, m, t);
}

// The loop's copy of the span's state, and back: the loop with every step
// in takes all of it.
template <unsigned kLive>
[[gnu::always_inline]] inline void copy_state(ClockState& to, const ClockState& from) {
  if constexpr (kLive == kLiveAll)
    to = from;
  else
    copy_live<kLive>(to, from);
}

// n clocks of kind kClock (at least quiet) from r.t on; false when a
// fade-out ended the span on one of them.
template <unsigned kLive, ClockKind kClock>
[[gnu::always_inline]] inline bool run_quiet(const ClockInputs& k, ClockState& s, RunEnd& r, int32_t n) {
  static_assert(is_quiet(kClock));
  for (const int32_t stop = r.t + n; r.t < stop; ++r.t) {
    if (run_clock<kLive, kClock>(k, s, r.t) == ClockEnd::kSpanDone) {
      ++r.t;
      r.span_done = true;
      return false;
    }
  }
  return true;
}

// The clocks t..last with the steps of kLive, up to the first clock with too
// little room left or after an LFO stopped. Marked hot: the clocks of live
// spans run here, and the loops' layout then keeps apart from the rest.
template <unsigned kLive>
[[gnu::hot]] RunEnd run_clocks(const ClockInputs& k, ClockState& m, int32_t t, int32_t last,
                               const uint8_t* room_end, EngineProbes& probes) {
  // Copies of their own, kept in registers: the writes through s.p cannot
  // reach them. The loop with every step in takes the whole state.
  const ClockInputs in = k;
  ClockState s;
  copy_state<kLive>(s, m);
  RunEnd r{t, false};
  while (r.t <= last && s.p <= room_end) {
    if constexpr (kLive != kLiveAll) {
      // Quiet clocks in a row: the same steps without the tests that cannot
      // come true on them. A fade-out may end among them.
      if (const int32_t n = quiet_clocks<kLive>(in, s, r.t, last, room_end); n > 0) {
        const int32_t steady = steady_clocks<kLive>(in, s, n);
        probes.count(&PathCounts::quiet_stretches);
        bool going_on;
        if (steady > 0) {
          probes.count(&PathCounts::steady_stretches);
          int32_t left = steady;
          bool look_again = false;
          if constexpr (kMovingLoop<kLive>) {
            // Moving clocks while they come, then the steady rest; after an
            // amplitude turn, which ends them, the turn's clock and a new look.
            while (left > 0) {
              const int32_t moving = moving_clocks<kLive>(in, s, left);
              if (moving <= 0) {
                look_again = moving < 0;
                break;
              }
              probes.count(&PathCounts::moving_stretches);
              if (!run_quiet<kLive, ClockKind::kMoving>(in, s, r, moving)) break;
              left -= moving;
            }
          }
          going_on = !r.span_done && run_quiet<kLive, ClockKind::kSteady>(in, s, r, look_again ? 1 : left);
        } else {
          going_on = run_quiet<kLive, ClockKind::kQuiet>(in, s, r, steady < 0 ? 1 : n);
        }
        if (going_on) continue;
        copy_state<kLive>(m, s);
        return r;
      }
    }
    ClockEnd end;
    if constexpr (kLive == kLiveAll || (kLive & ~(kLiveSlide | kLivePitch | kLiveAmp)) == 0) {
      end = run_clock<kLive>(in, s, r.t);
    } else {
      // Any other clock goes through the clock with every step in, on the
      // span's state, so that the loop's copy stays in registers. The loops
      // for the slide and the LFOs alone have their own: their notes are
      // the common ones, and the copy costs more than their clock.
      copy_live<kLive>(m, s);
      end = other_clock(k, m, r.t);
      copy_live<kLive>(s, m);
    }
    ++r.t;
    if (end == ClockEnd::kGoOn) continue;
    r.span_done = end == ClockEnd::kSpanDone;
    break;
  }
  copy_state<kLive>(m, s);
  return r;
}

using RunClocks = RunEnd (*)(const ClockInputs&, ClockState&, int32_t, int32_t, const uint8_t*,
                             EngineProbes&);

// One loop for each set of live steps, indexed by its bits.
constexpr RunClocks kRunsByLive[] = {
    run_clocks<0>,  run_clocks<1>,  run_clocks<2>,  run_clocks<3>,  run_clocks<4>,  run_clocks<5>,
    run_clocks<6>,  run_clocks<7>,  run_clocks<8>,  run_clocks<9>,  run_clocks<10>, run_clocks<11>,
    run_clocks<12>, run_clocks<13>, run_clocks<14>, run_clocks<15>, run_clocks<kLiveAll>};
static_assert(sizeof kRunsByLive / sizeof kRunsByLive[0] == kLiveAll + 1);

// Clocks on which nothing happens.
void pass_clocks(ClockState& m, int32_t n) {
  m.pending_delta += n;
  add_clocks(m.pm_clock, n);
  add_clocks(m.am_clock, n);
  add_clocks(m.keyon_clock, n);
}

}  // namespace

void render_live_span(NoteCall& c, int32_t start, int32_t end, bool keyon, const uint8_t* list,
                      bool rest) {
  ShapingState& sh = c.ctx.shaping;
  const ClockInputs k = span_inputs(c, end, rest, list);
  ClockState m = load_state(c, keyon && !rest, start);

  int32_t t = start;
  while (t <= end) {
    const bool lfo_live =
        m.lfo_armed && (m.pitch_run != LfoRun::kNone || m.amp_run != LfoRun::kNone);
    if (!m.keying && !k.tables_live && !k.slide_live && !lfo_live && k.fade_state == kFadeNone) {
      pass_clocks(m, end - t + 1);
      break;
    }
    c.out.pos = static_cast<int32_t>(m.p - c.out.buffer.data);
    make_room(c.ctx, c.out, kClockRoom);
    m.p = c.out.here();
    const uint8_t* room_end = c.out.buffer.data + (c.out.buffer.capacity - kClockRoom);
    unsigned live;
    int32_t last;
    if (sh.probes.general_only()) {
      live = kLiveAll;
      last = end;
    } else {
      // The key-ons come first on their clock; the clock's other steps run
      // in the loop for the steps live after them.
      if (m.keying && t == m.next_keyon) key_ons(k.keys, m, t);
      live = live_steps(k, m);
      if (m.keying)
        last = m.next_keyon <= end ? m.next_keyon - 1 : end;  // up to the next key-on
      else if (live == 0)
        last = t;  // the key-ons' clock, after which the span passes
      else
        last = end;
    }
    const RunEnd r = kRunsByLive[live](k, m, t, last, room_end, sh.probes);
    sh.probes.count_run(live);
    count_clock_steps(c.ctx, r.t - t);
    t = r.t;
    if (r.span_done) break;
  }
  store_state(c, m);
}

}  // namespace kelvo::internal
