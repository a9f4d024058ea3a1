// The note or rest command (00H-80H), most of every song, inline for the
// dispatch loop; and the steps every note-type command shares.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/zmd_image.h"
#include "shaping/note_engine.h"
#include "track/track_limits.h"
#include "track/track_state.h"

namespace kelvo::internal {

inline void render(ConversionContext& ctx, TrackState& ts, int32_t strum) {
  // The engine moves out.pos past what it writes.
  render_note(ctx, ts.out, ts, NoteEvent{ts.step, ts.gate, strum});
}

inline void set_timing(ConversionContext& ctx, TrackState& ts, uint16_t step, uint16_t gate) {
  check_track_clock(ctx, ts, step);
  ts.step = step;
  ts.gate = gate;
  ts.abstime += step;
  if (step != 0) ts.seq = 0;
}

// -r with a number: after an @R, no gate is longer than the limit.
inline uint16_t limit_gate(const TrackState& ts, uint16_t gate) {
  int32_t limit = ts.in->release_limit;
  if (limit > 0 && ts.release_mode != 0 && gate > limit) return static_cast<uint16_t>(limit);
  return gate;
}

// An automatic bend (slide mode +-2) keeps its amount from note to note; a
// portamento amount lasts for its own note only.
inline bool auto_bend(const TrackState& ts) {
  return is_slide(ts.slide.slide_mode, kSlideAutoBend);
}

inline void single_note(TrackState& ts, uint8_t note, int others) {
  ts.note_slots[0] = note;
  std::memset(ts.note_slots + 1, kNoNote, static_cast<size_t>(others));
}

// Its two argument bytes are read without a bounds check of their own: the
// dispatch loop read the command byte inside the file, and the guard bytes
// behind it hold both.
[[gnu::always_inline]] inline void note_or_rest(ConversionContext& ctx, TrackState& ts,
                                                uint8_t command) {
  const uint8_t* args = ts.in->zmd->data + ts.read_pos;
  ts.read_pos += 2;
  uint16_t step = args[0];
  uint8_t gate_byte = args[1];
  // The one-byte tie mark is not a length, so the gate limit leaves it alone.
  uint16_t gate = gate_byte == 0xFF ? kTieGate : limit_gate(ts, gate_byte);
  set_timing(ctx, ts, step, gate);
  single_note(ts, command, 1);
  if (!auto_bend(ts)) ts.slide.slide_amount = 0;
  render(ctx, ts, 0);
}

}  // namespace kelvo::internal
