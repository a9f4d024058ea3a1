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
#include "shaping/note_call.h"
#include "shaping/note_lists.h"
#include "shaping/slope.h"
#include "shaping/wave_read.h"

namespace kelvo::internal {

namespace {

// Room for what a call writes outside its spans: key-offs of up to 16 notes
// and a few bends and controllers.
constexpr int32_t kNoteRoom = 256;

constexpr int8_t kAmpOff = static_cast<int8_t>(0x80);

int32_t wrap32(int64_t v) { return static_cast<int32_t>(v); }

uint8_t clamp7(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 127 ? 127 : v)); }

// The amplitude controller value at a note start; 0x80 = none.
int32_t amp_start_value(const NoteCall& c) {
  const AmpLfoParams& a = c.amp;
  const LfoState& lfo = c.ctx.shaping.amp_lfo;
  if (a.am_mode == 0) {
    if (a.am_depth != kAmpOff) return a.am_rest_value;
    if (c.tables.am_count != 0) return c.tables.am_table[0] & 0xFF;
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
      if (c.tables.am_count != 0) {
        d = c.tables.am_table[0];
      } else if (user) {
        d = wave_sample(c.ctx.waves, a.am_wave, wave_position(lfo.phase));
        if (a.am_depth <= 0) d = -d;
      } else {
        d = a.am_depth;
      }
      if (a.am_wave == 3 || user)
        v += d;
      else if (d < 0)
        v -= d;
    }
  }
  return clamp7(v);
}

int key_off(NoteCall& c, const uint8_t* list, const uint8_t* exclude) {
  int n =
      advance(c.out, key_off_notes(c.ctx, c.out.here(), list, exclude, c.pending_delta, c.channel));
  if (n) c.pending_delta = 0;
  return n;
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
  int n = 0;
  for (int i = 0; i < kListSlots && list[i] != kNoNote; ++i) {
    uint8_t note = list[i];
    if (exclude && list_contains(exclude, note)) continue;
    n += write_event3(ctx.midi, out + n, delta, 0x90 + channel, note, 0);
    delta = 0;
    sounding_remove(ctx.shaping.engine, note);
  }
  return n;
}

void clear_sounding_notes(ConversionContext& ctx) { ctx.shaping.engine.sounding_notes[0] = 0x80; }

void set_wait_mode(ConversionContext& ctx) { ctx.shaping.engine.wait_mode = 1; }

int render_note(ConversionContext& ctx, ChunkWriter& out, uint8_t& tie_open, uint8_t* note_slots,
                uint16_t step, uint16_t gate, int32_t& pending_delta, int16_t velocity,
                int32_t midi_channel, int32_t strum, uint8_t* held_notes, uint8_t omit_key_off,
                const PitchLfoParams& pitch, const SlideParams& slide, int16_t& bend_base,
                int16_t& bend_slide_offset, int16_t& bend_legato_offset, int16_t& bend_lfo_offset,
                const AmpLfoParams& amp, const StepTables& tables, uint8_t& slide_done,
                uint8_t modulation_enables, uint8_t bend_legato, int16_t volume, FadeState& fade,
                uint8_t bend_interval, const uint8_t* exclusive_header,
                uint8_t running_status_mode) {
  ShapingState& sh = ctx.shaping;
  NoteEngineState& e = sh.engine;
  const int32_t first = out.pos;
  make_room(ctx, out, kNoteRoom);
  // From here on the call works on c's copies of the pitch LFO and slide blocks.
  NoteCall c{ctx,
             out,
             pending_delta,
             velocity,
             midi_channel,
             strum,
             pitch,
             slide,
             bend_base,
             bend_slide_offset,
             bend_legato_offset,
             bend_lfo_offset,
             amp,
             tables,
             modulation_enables,
             volume,
             fade,
             bend_interval,
             exclusive_header,
             running_status_mode};
  uint8_t* cur = note_slots;
  uint8_t* prev = note_slots + kListBytes;

  // Preparation.
  c.slide.slide_delay += e.tie_time;
  if (step < gate) gate = kTieGate;
  const bool tied = gate == kTieGate;
  if (list_is_rest(cur) && tie_open && !list_empty(prev)) list_copy(cur, prev);  // tie runs on
  const bool rest = list_is_rest(cur);
  if (tie_open && (list_count(cur) >= 2 || list_count(prev) >= 2)) bend_legato = 0;
  if (!(modulation_enables & kEnablePitchLfo)) c.pitch.pm_depth = 0;
  if (c.pitch.pm_wave != e.last_pm_wave) {
    restart_lfo(sh.pitch_lfo);
    bend_lfo_offset = 0;
    e.pm_clock = e.tie_time;
    e.last_pm_wave = c.pitch.pm_wave;
  }
  if (c.amp.am_wave != e.last_am_wave) {
    restart_lfo(sh.amp_lfo);
    if (c.amp.am_wave < kFirstUserWave) {
      sh.amp_lfo.am_value = c.amp.am_rest_value;
    } else {
      int32_t s0 = wave_sample(ctx.waves, c.amp.am_wave, 0);
      if (c.amp.am_depth <= 0) s0 = -s0;
      sh.amp_lfo.am_value = static_cast<uint8_t>(s0 + c.amp.am_center);
    }
    e.am_clock = e.tie_time;
    e.last_am_wave = c.amp.am_wave;
  }
  const uint8_t counts[3] = {c.tables.pm_count, c.tables.am_count, c.tables.pressure_count};
  if (counts[0] || counts[1] || counts[2]) {
    compute_time_points(e.tie_time, step, e.time_points);
    for (int i = 0; i < 3; ++i) {
      if (counts[i] != e.table_count_memory[i]) {
        e.table_count_memory[i] = counts[i];
        e.table_state[i] = 0;
      }
    }
  }
  int32_t reach = 0;  // semitones the portamento covers by the end of the step
  if (c.slide.slide_mode == 1 || c.slide.slide_mode == -1) {
    if (c.slide.slide_amount == 0 && c.slide.slide_fine == 0 && tie_open) {
      bend_legato = 1;
      c.slide.slide_mode = 0;
    }
    int32_t span = step + e.tie_time - c.slide.slide_delay;
    int32_t amount = static_cast<int16_t>(c.slide.slide_amount);
    int32_t fine = static_cast<int16_t>(c.slide.slide_fine);
    int32_t whole_part = wrap32(static_cast<int64_t>(span) * amount);
    int32_t fine_part = wrap32(static_cast<int64_t>(span) * fine) / 256;
    reach = wrap32(static_cast<int64_t>(whole_part) + c.slide.slide_mode * fine_part) / 683;
  }
  const int32_t length = tied ? step : gate;
  if (tied) c.strum = 0;
  if (c.pitch.pm_sync == 0 && !rest) e.pm_clock = e.tie_time;
  if (c.amp.am_sync == 0 && !rest) e.am_clock = e.tie_time;

  // Key decision.
  bool keyon = false;
  bool continued = false;  // went on with the tie without re-keying
  if (e.wait_mode) {
    keyon = true;
  } else if (tie_open) {
    if (cur[1] != kNoNote) c.strum = 0;
    if (c.pitch.pm_depth != e.last_pm_depth) c.pitch.pm_delay = e.tie_time;  // acts at once
    bool rekey;
    if (bend_legato) {
      rekey = e.legato_pitch != cur[0];
    } else if (!list_empty(held_notes)) {
      rekey = notes_differ(cur, held_notes) && !list_empty(prev) && notes_differ(cur, prev);
    } else {
      rekey = notes_differ(cur, prev);
    }
    if (rekey) {
      if (!omit_key_off && !rest && !bend_legato) key_off(c, prev, cur);
      if (!rest) {
        bend_slide_offset = 0;
        if (bend_legato) {
          // The new pitch is reached by bending the sounding note.
          bend_legato_offset = legato_bend(cur[0] - e.legato_base_note);
          write_bend(c);
        } else {
          write_bend(c);
          keyon = true;
          e.legato_base_note = cur[0];
          list_copy(prev, cur);
        }
      }
    } else {
      continued = true;
      if (!rest) {
        const bool immediate =
            (c.slide.slide_delay == 0 && c.slide.slide_mode != 0) || (slide_done && bend_legato);
        if (e.last_slide_mode != 0 && !immediate) write_bend(c);
        if (bend_legato) {
          bend_slide_offset = 0;
          bend_legato_offset = legato_bend(cur[0] - e.legato_base_note);
        } else if (c.slide.slide_mode != 0) {
          bend_slide_offset = 0;
        }
        if (immediate) write_bend(c);
      }
    }
  } else {
    bend_legato_offset = 0;
    if (c.pitch.pm_sync == 0) {
      restart_lfo(sh.pitch_lfo);
      bend_lfo_offset = 0;
    }
    if (c.amp.am_sync == 0 && !rest) {
      restart_lfo(sh.amp_lfo);
      sh.amp_lfo.am_value = c.amp.am_rest_value;
    }
    if (tied) {
      if (!rest)
        e.legato_base_note = cur[0];
      else
        e.legato_base_note = list_empty(held_notes) ? prev[0] : held_notes[0];
    }
    if (!rest) {
      // The note start carries the detune and clears any old slide.
      bend_slide_offset = 0;
      write_bend(c);
      if (c.pitch.pm_mode == 0 && c.pitch.pm_depth != 0)
        advance(out, write_modulation(ctx.midi, out.here(), pending_delta, 0, midi_channel));
      if (modulation_enables & kEnableAmpLfo) {
        int32_t v = amp_start_value(c);
        if (v != 0x80 && (c.amp.am_sync == 0 || !e.lfo_armed))
          advance(out, write_controller_if_changed(ctx.midi, out.here(), pending_delta,
                                                   c.amp.am_controller, v, midi_channel));
      }
      list_copy(prev, cur);
      list_remove_all(cur, held_notes);  // held notes are sounding already
      keyon = true;
    }
  }

  // Automatic bend: from bend_base = slide_amount to slide_amount + slide_fine
  // by the end of the step, as a per-clock slide.
  bool bend_set_up = false;
  if (c.slide.slide_mode == 2 || c.slide.slide_mode == -2) {
    if (rest || slide_done) {
      c.slide.slide_mode = 0;
    } else {
      int32_t span = step + e.tie_time - c.slide.slide_delay;
      int16_t start = static_cast<int16_t>(c.slide.slide_amount);
      int16_t change = static_cast<int16_t>(c.slide.slide_fine);
      bend_base = start;
      bend_slide_offset = 0;
      if (span > 0) {
        Slope per_clock = split_slope(start, start + change, span);
        c.slide.slide_amount = static_cast<uint16_t>(per_clock.whole);
        c.slide.slide_fine = per_clock.fraction;
        c.slide.slide_mode = per_clock.sign;
      } else {
        c.slide.slide_mode = 0;
      }
      if ((!tie_open || bend_legato) && c.slide.slide_delay != 0) write_bend(c);
      bend_set_up = true;
    }
  }

  // Rendering and release.
  if (tied) tie_open = 1;
  if (slide_done) c.slide.slide_mode = 0;
  const bool fading = fade.fade_state != 0;
  if (rest && c.pitch.pm_depth == 0 && c.amp.am_mode == 0 && !fading)
    pending_delta += length;
  else
    render_span(c, e.tie_time, e.tie_time + length - 1, keyon, cur, rest);
  if (e.wait_mode) {
    e.wait_mode = 0;
    return out.pos - first;
  }
  if (rest && !list_empty(held_notes)) merge_held_notes(cur, prev, held_notes);
  if (tied) {
    e.tie_time += step;
    slide_done = bend_set_up ? 1 : 0;
  } else {
    make_room(ctx, out, kNoteRoom);
    if (!omit_key_off && !list_is_rest(cur)) {
      if (list_empty(held_notes)) {
        key_off(c, prev, nullptr);
        list_clear(prev);
        list_clear(cur);
      } else {
        if (!list_empty(cur)) {
          key_off(c, cur, nullptr);
          list_clear(cur);
        }
        key_off(c, held_notes, nullptr);
        list_clear(held_notes);
      }
    }
    // The slide, LFOs and fade run on after the release, without key-ons.
    if (step > length && !(rest && c.pitch.pm_mode == 0 && c.amp.am_mode == 0 && !fading))
      render_span(c, e.tie_time + length, e.tie_time + step - 1, false, cur, true);
    else
      pending_delta += step - length;
    for (int i = 0; i < 3; ++i) {
      e.table_count_memory[i] = 0;
      e.table_state[i] = 0;
    }
    slide_done = 0;
    e.tie_time = 0;
    tie_open = 0;
    bend_slide_offset = 0;
  }

  e.last_pm_depth = c.pitch.pm_depth;
  e.last_slide_mode = static_cast<uint8_t>(c.slide.slide_mode);
  if (bend_legato && c.slide.slide_mode == 0)
    e.legato_pitch = cur[0];
  else if (continued)
    e.legato_pitch = static_cast<uint8_t>(e.legato_pitch + reach);
  else
    e.legato_pitch = static_cast<uint8_t>(cur[0] + reach);
  return out.pos - first;
}

}  // namespace kelvo::internal
