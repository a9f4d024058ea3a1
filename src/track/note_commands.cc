// The note-type commands: note and rest, long note (with its continuation),
// portamento note, chord and wait. Each sets step and gate, moves the track
// clock and hands the event to the note engine.
#include <cstring>

#include "shaping/note_engine.h"
#include "track/handlers.h"
#include "track/track_args.h"
#include "track/track_limits.h"
#include "track/track_state.h"

namespace kelvo::internal {

namespace {

void render(ConversionContext& ctx, TrackState& ts, int32_t strum) {
  // The engine moves out.pos past what it writes.
  render_note(ctx, ts.out, ts, NoteEvent{ts.step, ts.gate, strum});
}

void set_timing(ConversionContext& ctx, TrackState& ts, uint16_t step, uint16_t gate) {
  check_track_clock(ctx, ts, step);
  ts.step = step;
  ts.gate = gate;
  ts.abstime += step;
  if (step != 0) ts.seq = 0;
}

// -r with a number: after an @R, no gate is longer than the limit.
uint16_t limit_gate(const TrackState& ts, uint16_t gate) {
  int32_t limit = ts.in->release_limit;
  if (limit > 0 && ts.release_mode != 0 && gate > limit) return static_cast<uint16_t>(limit);
  return gate;
}

// An automatic bend (slide mode +-2) keeps its amount from note to note; a
// portamento amount lasts for its own note only.
bool auto_bend(const TrackState& ts) {
  return ts.slide.slide_mode == 2 || ts.slide.slide_mode == -2;
}

void single_note(TrackState& ts, uint8_t note, int others) {
  ts.note_slots[0] = note;
  std::memset(ts.note_slots + 1, kNoNote, static_cast<size_t>(others));
}

void note_or_rest(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  uint16_t step = take_byte(ts);
  uint8_t gate_byte = take_byte(ts);
  // The one-byte tie mark is not a length, so the gate limit leaves it alone.
  uint16_t gate = gate_byte == 0xFF ? kTieGate : limit_gate(ts, gate_byte);
  set_timing(ctx, ts, step, gate);
  single_note(ts, command, 1);
  if (!auto_bend(ts)) ts.slide.slide_amount = 0;
  render(ctx, ts, 0);
}

void long_note(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint8_t note = take_byte(ts);
  uint16_t step = take_be16(ts);
  uint16_t gate = limit_gate(ts, take_be16(ts));
  set_timing(ctx, ts, step, gate);
  if (note == 0xD0) {
    // Continuation: an open tie only grows longer; otherwise the previous
    // notes are keyed again as a tie.
    if (ts.tie_open) {
      ts.pending_delta += step;
      return;
    }
    std::memcpy(ts.note_slots, ts.note_slots + 9, 8);
    ts.gate = kTieGate;
  } else {
    single_note(ts, note, 7);
  }
  if (!auto_bend(ts)) ts.slide.slide_amount = 0;
  render(ctx, ts, 0);
}

void portamento_note(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint8_t note = take_byte(ts);
  uint16_t step = take_be16(ts);
  uint16_t gate = limit_gate(ts, take_be16(ts));
  ts.slide.slide_delay = take_be16(ts);
  ts.slide.slide_amount = take_be16(ts);
  ts.slide.slide_fine = take_byte(ts);
  ts.slide.slide_mode = static_cast<int8_t>(take_byte(ts));
  set_timing(ctx, ts, step, gate);
  single_note(ts, note, 1);
  ts.slide_done = 0;
  render(ctx, ts, 0);
  ts.slide.slide_mode = 0;
}

void chord(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint16_t step = take_be16(ts);
  uint16_t gate = limit_gate(ts, take_be16(ts));
  uint8_t strum = take_byte(ts);
  for (int i = 0; i < 8; ++i) ts.note_slots[i] = take_byte(ts);
  set_timing(ctx, ts, step, gate);
  if (!auto_bend(ts)) {
    ts.slide.slide_mode = 0;
    ts.slide.slide_amount = 0;
  }
  render(ctx, ts, strum);
}

void wait(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint16_t step = take_byte(ts);
  take_byte(ts);  // not used
  set_timing(ctx, ts, step, step);
  if (!auto_bend(ts)) ts.slide.slide_amount = 0;
  set_wait_mode(ctx);
  render(ctx, ts, 0);
}

}  // namespace

CommandHandler note_command_handler(uint8_t command) {
  if (command <= kRestNote) return note_or_rest;
  switch (command) {
    case 0xD0: return wait;
    case 0xE0: return portamento_note;
    case 0xE2: return chord;
    case 0xFE: return long_note;
    default: return nullptr;
  }
}

}  // namespace kelvo::internal
