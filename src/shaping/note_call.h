// What one render_note call hands its spans and per-clock steps: the
// track's voice, the call's own copies of the blocks it may change, and the
// per-span working values.
#pragma once

#include <cstdint>

#include "base/context.h"
#include "base/track_buffer.h"
#include "midi/emitters.h"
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

// Clocks start..end (inclusive, on the tie base). Keys on the list (unless
// the span is a rest) while `keyon` is set, then runs the per-clock steps.
int render_span(NoteCall& c, int32_t start, int32_t end, bool keyon, const uint8_t* list,
                bool rest);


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

}  // namespace kelvo::internal
