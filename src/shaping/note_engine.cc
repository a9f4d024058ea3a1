// render_note: the note logic around the clock loop. A call prepares the
// event (tie handling, LFO and table resets, slide set-up), decides whether
// notes are keyed, renders the sounding part, then either carries the tie on
// or releases the notes and lets the rest of the step pass.
//
// note_slots holds the current list in bytes 0..8 and the previously keyed
// list in bytes 9..17. All clock numbers of a note are counted from the start
// of its tie chain (tie_time).
#include "shaping/note_engine.h"

#include "base/context.h"
#include "midi/emitters.h"
#include "shaping/clock_rules.h"
#include "shaping/note_call.h"
#include "shaping/note_lists.h"
#include "shaping/slope.h"
#include "shaping/wave_read.h"

namespace kelvo::internal {

namespace {

// Room for what a call writes outside its spans: key-offs of up to 16 notes
// and a few bends and controllers.
constexpr int32_t kNoteRoom = 256;
// A plain note makes room once for all it writes: its start, its one span's
// key-ons and its release.
constexpr int32_t kPlainNoteRoom = kNoteRoom + kClockRoom;

int32_t wrap32(int64_t v) { return static_cast<int32_t>(v); }

// The amplitude controller value at a note start; 0x80 = none.
int32_t amp_start_value(const NoteCall& c) {
  const AmpLfoParams& a = c.v.amp;
  const LfoState& lfo = c.ctx.shaping.amp_lfo;
  if (a.am_mode == kLfoController) {
    if (a.am_depth != kAmpOff) return a.am_rest_value;
    if (c.v.tables.am_count != 0) return c.v.tables.am_table[0] & 0xFF;
    return 0x80;
  }
  if (a.am_depth == kAmpOff) return 0x80;
  int32_t v = a.am_center;
  if (a.am_delay == 0) {
    bool user = a.am_wave >= kFirstUserWave;
    if (user && lfo.step_counter == lfo.threshold) {
      v = lfo.am_value;
    } else {
      int32_t d;
      if (c.v.tables.am_count != 0) {
        d = c.v.tables.am_table[0];
      } else if (user) {
        d = wave_sample(c.ctx.waves, a.am_wave, wave_position(lfo.phase));
        if (a.am_depth <= 0) d = -d;
      } else {
        d = a.am_depth;
      }
      if (a.am_wave == kOneShot || user)
        v += d;
      else if (d < 0)
        v -= d;
    }
  }
  return clamp7(v);
}

template <int kNotes = kListSlots>
[[gnu::always_inline]] inline int key_off_here(NoteCall& c, const uint8_t* list, const uint8_t* exclude) {
  int n = advance(c.out, key_off_list<kNotes>(c.ctx, c.out.here(), list, exclude, c.v.pending_delta,
                                              c.v.midi_channel));
  if (n) c.v.pending_delta = 0;
  return n;
}

// Out of line but in the plain body, where it is written in place.
[[gnu::noinline]] int key_off(NoteCall& c, const uint8_t* list, const uint8_t* exclude) {
  return key_off_here(c, list, exclude);
}

// Held notes released into a rest: they become the rest's notes, so the
// release at the end of the step keys them off.
void merge_held_notes(uint8_t* cur, uint8_t* prev, uint8_t* held) {
  int n = list_count(held);
  for (int i = 0; i < n; ++i) {
    if (list_is_rest(cur))
      cur[0] = held[i];
    else
      list_add(cur, held[i]);
    list_add(prev, held[i]);
  }
  list_clear(held);
}

}  // namespace

int key_off_notes(ConversionContext& ctx, uint8_t* out, const uint8_t* list, const uint8_t* exclude,
                  int32_t delta, int channel) {
  return key_off_list(ctx, out, list, exclude, delta, channel);
}

void clear_sounding_notes(ConversionContext& ctx) { ctx.shaping.engine.sounding_notes[0] = 0x80; }

void set_wait_mode(ConversionContext& ctx) { ctx.shaping.engine.wait_mode = 1; }

namespace {

// What the preparation of a call decides, for the steps after it.
struct NotePlan {
  uint16_t step = 0;
  bool tied = false;
  bool rest = false;
  uint8_t bend_legato = 0;  // the voice's, as this call uses it
  int32_t length = 0;       // clocks the notes sound
  int32_t reach = 0;        // semitones the portamento covers by the end of the step
  bool keyon = false;
  bool continued = false;   // went on with the tie without re-keying
  bool bend_set_up = false;  // the automatic bend was set up in this call
  bool fading = false;
};

uint8_t* current_list(NoteCall& c) { return c.v.note_slots; }
uint8_t* previous_list(NoteCall& c) { return c.v.note_slots + kListBytes; }

// A new wave restarts its LFO.
void follow_wave_changes(NoteCall& c) {
  ShapingState& sh = c.ctx.shaping;
  NoteEngineState& e = sh.engine;
  if (c.pitch.pm_wave != e.last_pm_wave) {
    restart_lfo(sh.pitch_lfo);
    c.v.bend_lfo_offset = 0;
    e.pm_clock = e.tie_time;
    e.last_pm_wave = c.pitch.pm_wave;
  }
  const AmpLfoParams& a = c.v.amp;
  if (a.am_wave != e.last_am_wave) {
    restart_lfo(sh.amp_lfo);
    if (a.am_wave < kFirstUserWave) {
      sh.amp_lfo.am_value = a.am_rest_value;
    } else {
      int32_t s0 = wave_sample(c.ctx.waves, a.am_wave, 0);
      if (a.am_depth <= 0) s0 = -s0;
      sh.amp_lfo.am_value = static_cast<uint8_t>(s0 + a.am_center);
    }
    e.am_clock = e.tie_time;
    e.last_am_wave = a.am_wave;
  }
}

// The step tables' time points; a table whose count changed is armed again.
void arm_tables(NoteCall& c, uint16_t step) {
  NoteEngineState& e = c.ctx.shaping.engine;
  const StepTables& tb = c.v.tables;
  if (!tables_set(tb)) return;
  const uint8_t counts[3] = {tb.pm_count, tb.am_count, tb.pressure_count};
  compute_time_points(e.tie_time, step, e.time_points);
  for (int i = 0; i < 3; ++i) {
    if (counts[i] != e.table_count_memory[i]) {
      e.table_count_memory[i] = counts[i];
      e.table_state[i] = 0;
    }
  }
}

// Semitones a portamento covers by the end of the step; one with no amount
// inside a tie becomes a bend-legato note.
void plan_portamento(NoteCall& c, NotePlan& n) {
  SlideParams& sl = c.slide;
  if (!is_slide(sl.slide_mode, kSlidePortamento)) return;
  if (sl.slide_amount == 0 && sl.slide_fine == 0 && c.v.tie_open) {
    n.bend_legato = 1;
    sl.slide_mode = kSlideNone;
  }
  int32_t span = n.step + c.ctx.shaping.engine.tie_time - sl.slide_delay;
  int32_t amount = static_cast<int16_t>(sl.slide_amount);
  int32_t fine = static_cast<int16_t>(sl.slide_fine);
  int32_t whole_part = wrap32(static_cast<int64_t>(span) * amount);
  int32_t fine_part = wrap32(static_cast<int64_t>(span) * fine) / 256;
  n.reach = wrap32(static_cast<int64_t>(whole_part) + sl.slide_mode * fine_part) / kBendPerSemitone;
}

// kPlain, here and below: the call is a plain note (see plain_note), so the
// steps it leaves idle are compiled out.
template <bool kPlain>
[[gnu::always_inline]] inline NotePlan prepare(NoteCall& c, const NoteEvent& ev) {
  NoteEngineState& e = c.ctx.shaping.engine;
  VoiceState& v = c.v;
  uint8_t* cur = current_list(c);
  uint8_t* prev = previous_list(c);
  NotePlan n;
  n.step = ev.step;
  n.bend_legato = v.bend_legato;
  if (!kPlain) c.slide.slide_delay += e.tie_time;  // read by a slide alone
  const uint16_t gate = ev.step < ev.gate ? kTieGate : ev.gate;
  n.tied = !kPlain && gate == kTieGate;
  if (!kPlain && list_is_rest(cur) && v.tie_open && !list_empty(prev)) list_copy(cur, prev);  // tie runs on
  n.rest = !kPlain && list_is_rest(cur);
  if (!kPlain && v.tie_open && (list_count(cur) >= 2 || list_count(prev) >= 2)) n.bend_legato = 0;
  if (!(v.modulation_enables & kEnablePitchLfo)) c.pitch.pm_depth = 0;
  if (!kPlain) {
    follow_wave_changes(c);
    arm_tables(c, ev.step);
    plan_portamento(c, n);
  }
  n.length = n.tied ? ev.step : gate;
  if (n.tied) c.strum = 0;
  if (c.pitch.pm_sync == 0 && !n.rest) e.pm_clock = e.tie_time;
  if (v.amp.am_sync == 0 && !n.rest) e.am_clock = e.tie_time;
  return n;
}

// Inside a tie: re-key when the notes changed, else carry the tie on.
void continue_tie(NoteCall& c, NotePlan& n) {
  NoteEngineState& e = c.ctx.shaping.engine;
  VoiceState& v = c.v;
  uint8_t* cur = current_list(c);
  uint8_t* prev = previous_list(c);
  if (cur[1] != kNoNote) c.strum = 0;
  if (c.pitch.pm_depth != e.last_pm_depth) c.pitch.pm_delay = e.tie_time;  // acts at once
  bool rekey;
  if (n.bend_legato) {
    rekey = e.legato_pitch != cur[0];
  } else if (!list_empty(v.held_notes)) {
    rekey = notes_differ(cur, v.held_notes) && !list_empty(prev) && notes_differ(cur, prev);
  } else {
    rekey = notes_differ(cur, prev);
  }
  if (rekey) {
    if (!v.omit_key_off && !n.rest && !n.bend_legato) key_off(c, prev, cur);
    if (n.rest) return;
    v.bend_slide_offset = 0;
    if (n.bend_legato) {
      // The new pitch is reached by bending the sounding note.
      v.bend_legato_offset = legato_bend(cur[0] - e.legato_base_note);
      write_bend(c);
    } else {
      write_bend(c);
      n.keyon = true;
      e.legato_base_note = cur[0];
      list_copy(prev, cur);
    }
    return;
  }
  n.continued = true;
  if (n.rest) return;
  const bool immediate = (c.slide.slide_delay == 0 && c.slide.slide_mode != kSlideNone) ||
                         (v.slide_done && n.bend_legato);
  if (e.last_slide_mode != kSlideNone && !immediate) write_bend(c);
  if (n.bend_legato) {
    v.bend_slide_offset = 0;
    v.bend_legato_offset = legato_bend(cur[0] - e.legato_base_note);
  } else if (c.slide.slide_mode != kSlideNone) {
    v.bend_slide_offset = 0;
  }
  if (immediate) write_bend(c);
}

// A new note or rest: the LFOs restart as their sync asks, the note start
// writes its bend and start values.
template <bool kPlain>
[[gnu::always_inline]] inline void start_note(NoteCall& c, NotePlan& n) {
  ShapingState& sh = c.ctx.shaping;
  NoteEngineState& e = sh.engine;
  VoiceState& v = c.v;
  uint8_t* cur = current_list(c);
  uint8_t* prev = previous_list(c);
  v.bend_legato_offset = 0;
  if (c.pitch.pm_sync == 0) {
    restart_lfo(sh.pitch_lfo);
    v.bend_lfo_offset = 0;
  }
  if (v.amp.am_sync == 0 && !n.rest) {
    restart_lfo(sh.amp_lfo);
    sh.amp_lfo.am_value = v.amp.am_rest_value;
  }
  if (!kPlain && n.tied) {
    if (!n.rest)
      e.legato_base_note = cur[0];
    else
      e.legato_base_note = list_empty(v.held_notes) ? prev[0] : v.held_notes[0];
  }
  if (!kPlain && n.rest) return;
  // The note start carries the detune and clears any old slide.
  v.bend_slide_offset = 0;
  write_bend(c);
  if (c.pitch.pm_mode == kLfoController && c.pitch.pm_depth != 0)
    advance(c.out, write_modulation(c.ctx.midi, c.out.here(), v.pending_delta, 0, v.midi_channel));
  if (v.modulation_enables & kEnableAmpLfo) {
    int32_t value = amp_start_value(c);
    if (value != 0x80 && (v.amp.am_sync == 0 || !e.lfo_armed))
      advance(c.out, write_controller_if_changed(c.ctx.midi, c.out.here(), v.pending_delta,
                                                 v.amp.am_controller, value, v.midi_channel));
  }
  list_copy(prev, cur);
  if (!kPlain) list_remove_all(cur, v.held_notes);  // held notes are sounding already
  n.keyon = true;
}

// Automatic bend: from bend_base = slide_amount to slide_amount + slide_fine
// by the end of the step, as a per-clock slide.
void set_up_auto_bend(NoteCall& c, NotePlan& n) {
  SlideParams& sl = c.slide;
  if (!is_slide(sl.slide_mode, kSlideAutoBend)) return;
  VoiceState& v = c.v;
  if (n.rest || v.slide_done) {
    sl.slide_mode = kSlideNone;
    return;
  }
  int32_t span = n.step + c.ctx.shaping.engine.tie_time - sl.slide_delay;
  int16_t start = static_cast<int16_t>(sl.slide_amount);
  int16_t change = static_cast<int16_t>(sl.slide_fine);
  v.bend_base = start;
  v.bend_slide_offset = 0;
  if (span > 0) {
    Slope per_clock = split_slope(start, start + change, span);
    sl.slide_amount = static_cast<uint16_t>(per_clock.whole);
    sl.slide_fine = per_clock.fraction;
    sl.slide_mode = per_clock.sign;
  } else {
    sl.slide_mode = kSlideNone;
  }
  if ((!v.tie_open || n.bend_legato) && sl.slide_delay != 0) write_bend(c);
  n.bend_set_up = true;
}

// The end of an untied step: the notes are released, the rest of the step
// passes with the modulations running on, the tie chain ends.
template <bool kPlain, int kNotes>
[[gnu::always_inline]] inline void release(NoteCall& c, const NotePlan& n) {
  NoteEngineState& e = c.ctx.shaping.engine;
  VoiceState& v = c.v;
  uint8_t* cur = current_list(c);
  uint8_t* prev = previous_list(c);
  if (!kPlain) make_room(c.ctx, c.out, kNoteRoom);
  if (!v.omit_key_off && (kPlain || !list_is_rest(cur))) {
    if (kPlain || list_empty(v.held_notes)) {
      if constexpr (kPlain)
        key_off_here<kNotes>(c, prev, nullptr);
      else
        key_off(c, prev, nullptr);
      list_clear(prev);
      list_clear(cur);
    } else {
      if (!list_empty(cur)) {
        key_off(c, cur, nullptr);
        list_clear(cur);
      }
      key_off(c, v.held_notes, nullptr);
      list_clear(v.held_notes);
    }
  }
  // The slide, LFOs and fade run on after the release, without key-ons.
  const int32_t tie_time = e.tie_time;
  if (n.step > n.length && !(n.rest && c.pitch.pm_mode == kLfoController &&
                             v.amp.am_mode == kLfoController && !n.fading))
    render_span<kPlain, kNotes>(c, tie_time + n.length, tie_time + n.step - 1, false, cur, true);
  else
    v.pending_delta += n.step - n.length;
  for (int i = 0; i < 3; ++i) {
    e.table_count_memory[i] = 0;
    e.table_state[i] = 0;
  }
  v.slide_done = 0;
  e.tie_time = 0;
  v.tie_open = 0;
  v.bend_slide_offset = 0;
}

// What the next call compares with.
[[gnu::always_inline]] inline void remember_call(NoteCall& c, const NotePlan& n) {
  NoteEngineState& e = c.ctx.shaping.engine;
  const uint8_t first_note = current_list(c)[0];
  e.last_pm_depth = c.pitch.pm_depth;
  e.last_slide_mode = static_cast<uint8_t>(c.slide.slide_mode);
  if (n.bend_legato && c.slide.slide_mode == kSlideNone)
    e.legato_pitch = first_note;
  else if (n.continued)
    e.legato_pitch = static_cast<uint8_t>(e.legato_pitch + n.reach);
  else
    e.legato_pitch = static_cast<uint8_t>(first_note + n.reach);
}

// Whether a call is a plain note: a new untied note or chord, keyed at once,
// with nothing to set up or run (no slide, step table, fade, running LFO or
// changed wave, no held notes). Most notes of real songs are.
bool plain_note(const ConversionContext& ctx, const VoiceState& v, const NoteEvent& ev) {
  const NoteEngineState& e = ctx.shaping.engine;
  // What rules out most notes of a modulated song comes first.
  return !pitch_lfo_runs(v.pitch, v.modulation_enables) &&
         !amp_lfo_runs(v.amp, v.modulation_enables) && v.slide.slide_mode == kSlideNone &&
         v.fade.fade_state == kFadeNone && !tables_set(v.tables) && !v.tie_open &&
         ev.gate <= ev.step && ev.gate != kTieGate && ev.strum == 0 &&
         !list_is_rest(v.note_slots) && list_empty(v.held_notes) &&
         v.pitch.pm_wave == e.last_pm_wave && v.amp.am_wave == e.last_am_wave && !e.wait_mode &&
         !ctx.shaping.probes.general_only();
}

// kNotes: the current list is known to hold at most that many notes. Out
// of line, so that the plain body saves only the registers it uses, not
// those of the general body beside it.
template <bool kPlain, int kNotes>
[[gnu::noinline]] int render_note_as(ConversionContext& ctx, ChunkWriter& out, VoiceState& voice,
                                     const NoteEvent& ev) {
  NoteEngineState& e = ctx.shaping.engine;
  const int32_t first = out.pos;
  make_room(ctx, out, kPlain ? kPlainNoteRoom : kNoteRoom);
  NoteCall c{ctx, out, voice, voice.pitch, voice.slide, ev.strum};
  NotePlan n = prepare<kPlain>(c, ev);

  if (!kPlain && e.wait_mode)
    n.keyon = true;
  else if (!kPlain && voice.tie_open)
    continue_tie(c, n);
  else
    start_note<kPlain>(c, n);
  if (!kPlain) set_up_auto_bend(c, n);

  if (n.tied) voice.tie_open = 1;
  if (!kPlain && voice.slide_done) c.slide.slide_mode = kSlideNone;
  n.fading = !kPlain && voice.fade.fade_state != kFadeNone;
  if (n.rest && c.pitch.pm_depth == 0 && voice.amp.am_mode == kLfoController && !n.fading)
    voice.pending_delta += n.length;
  else
    render_span<kPlain, kNotes>(c, e.tie_time, e.tie_time + n.length - 1, n.keyon, current_list(c),
                                n.rest);
  if (!kPlain && e.wait_mode) {
    e.wait_mode = 0;
    return out.pos - first;
  }
  if (n.rest && !list_empty(voice.held_notes))
    merge_held_notes(current_list(c), previous_list(c), voice.held_notes);
  if (n.tied) {
    e.tie_time += n.step;
    voice.slide_done = n.bend_set_up ? 1 : 0;
  } else {
    release<kPlain, kNotes>(c, n);
  }
  remember_call(c, n);
  return out.pos - first;
}

}  // namespace

int render_note(ConversionContext& ctx, ChunkWriter& out, VoiceState& voice, const NoteEvent& ev) {
  if (plain_note(ctx, voice, ev)) {
    ctx.shaping.probes.count(&PathCounts::plain_notes);
    // One note, as every note command keys, walks its lists once.
    if (voice.note_slots[1] == kNoNote) return render_note_as<true, 1>(ctx, out, voice, ev);
    return render_note_as<true, kListSlots>(ctx, out, voice, ev);
  }
  return render_note_as<false, kListSlots>(ctx, out, voice, ev);
}

}  // namespace kelvo::internal
