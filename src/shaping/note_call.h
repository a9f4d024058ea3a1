// What one render_note call hands its spans and per-clock steps: the
// track's voice, the call's own copies of the blocks it may change, and the
// per-span working values.
#pragma once

#include <cstdint>

#include "base/context.h"
#include "base/track_buffer.h"
#include "midi/emitters.h"
#include "shaping/clock_rules.h"
#include "shaping/clock_steps.h"
#include "shaping/note_params.h"
#include "shaping/voice_state.h"

namespace kelvo::internal {

struct NoteCall {
  ConversionContext& ctx;
  ChunkWriter& out;
  VoiceState& v;
  // The call's own copies: its changes to them last for the call.
  PitchLfoParams pitch;
  SlideParams slide;
  int32_t strum;
  int32_t slide_fraction = 0;  // lives for one call
};

// Bytes one clock of a span can write at most, with room to spare: 8 key-ons,
// one step-table point (modulation, controller, pressure), the slide and LFO
// writes and one master-volume exclusive.
inline constexpr int32_t kClockRoom = 384;

// Keeps `n` bytes free after the write position.
inline void make_room(ConversionContext& ctx, ChunkWriter& out, int32_t n) {
  if (static_cast<int64_t>(out.pos) + n > out.buffer.capacity) reserve(ctx, out, n);
}

// Advances the writer past n bytes just written; returns n.
inline int advance(ChunkWriter& out, int n) {
  out.pos += n;
  return n;
}

// The pitch bend of the four components (suppressed when unchanged).
inline int write_bend(NoteCall& c) {
  return advance(c.out, write_pitch_bend(c.ctx.midi, c.out.here(), c.v.pending_delta, c.v.bend_base,
                                         c.v.bend_slide_offset, c.v.bend_legato_offset,
                                         c.v.bend_lfo_offset, c.v.midi_channel));
}

// The span loop (render_span.cc): a span with a live step.
void render_live_span(NoteCall& c, int32_t start, int32_t end, bool keyon, const uint8_t* list,
                      bool rest);

// The body of key_off_notes, inline for the note engine's own key-offs.
// kNotes: the list is known to hold at most that many notes.
template <int kNotes = kListSlots>
[[gnu::always_inline]] inline int key_off_list(ConversionContext& ctx, uint8_t* out, const uint8_t* list,
                                               const uint8_t* exclude, int32_t delta, int channel) {
  int n = 0;
  for (int i = 0; i < kNotes && list[i] != kNoNote; ++i) {
    uint8_t note = list[i];
    if (exclude && list_contains(exclude, note)) continue;
    n += write_event3(ctx.midi, out + n, delta, 0x90 + channel, note, 0);
    delta = 0;
    sounding_remove(ctx.shaping.engine, note);
  }
  return n;
}

// What the key-ons of a plain span change: the voice's and the engine's own
// fields, as the few key-ons of a span would not repay copies.
struct PlainKeys {
  uint8_t* p;
  int32_t& pending_delta;
  RunningStatus& running;
  int32_t& keyon_clock;
  uint8_t& lfo_armed;
  bool keying;
  int32_t next_keyon;
  int taken;
};

// The key-ons of a plain span, all on its first clock. kRoomKept: a plain
// note made room for them with its own.
template <bool kRoomKept, int kNotes>
inline void key_plain_span(NoteCall& c, int32_t start, const uint8_t* list) {
  NoteEngineState& e = c.ctx.shaping.engine;
  VoiceState& v = c.v;
  if (!kRoomKept) make_room(c.ctx, c.out, kClockRoom);
  PlainKeys m{c.out.here(), v.pending_delta, c.ctx.midi.running, e.keyon_clock, e.lfo_armed,
              true, start, 0};
  key_ons<kNotes>(KeyList{list, &e, v.midi_channel, v.velocity, c.strum}, m, start);
  c.out.pos = static_cast<int32_t>(m.p - c.out.buffer.data);
  count_clock_steps(c.ctx, 1);
}

// Whether nothing is live in a span but its key-ons, all on its first clock.
inline bool plain_span(const NoteCall& c, bool keying, bool rest) {
  const VoiceState& v = c.v;
  return (rest || !tables_set(v.tables)) && c.slide.slide_mode == kSlideNone &&
         v.fade.fade_state == kFadeNone &&
         !pitch_lfo_runs(c.pitch, v.modulation_enables) &&
         !amp_lfo_runs(v.amp, v.modulation_enables) && (!keying || c.strum == 0);
}

// Clocks start..end (inclusive, on the tie base). Keys on the list (unless
// the span is a rest) while `keyon` is set, then runs the per-clock steps. A
// span with nothing live keys its notes on and passes at once, here, as most
// spans of real songs do.
// kPlain: the span is known to be plain (a plain note's); kNotes: its list
// is known to hold at most that many notes.
template <bool kPlain = false, int kNotes = kListSlots>
inline void render_span(NoteCall& c, int32_t start, int32_t end, bool keyon, const uint8_t* list,
                        bool rest) {
  NoteEngineState& e = c.ctx.shaping.engine;
  const bool keying = keyon && !rest;
  if (!kPlain && !plain_span(c, keying, rest)) {
    render_live_span(c, start, end, keyon, list, rest);
  } else {
    c.ctx.shaping.probes.count(&PathCounts::plain_spans);
    if (start <= end) {
      if (keying) key_plain_span<kPlain, kNotes>(c, start, list);
      const int32_t n = end - start + 1;
      c.v.pending_delta += n;
      add_clocks(e.pm_clock, n);
      add_clocks(e.am_clock, n);
      add_clocks(e.keyon_clock, n);
    }
  }
  // A table applied in this span is not applied again in the next, one that
  // was not may be. A plain note has no tables, and its release clears them.
  if (!kPlain)
    for (int8_t& state : e.table_state) state = static_cast<int8_t>(-state);
}

}  // namespace kelvo::internal
