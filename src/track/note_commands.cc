// The note-type commands: note and rest, long note (with its continuation),
// portamento note, chord and wait. Each sets step and gate, moves the track
// clock and hands the event to the note engine.
#include <cstring>

#include "shaping/note_engine.h"
#include "track/command_set.h"
#include "track/handlers.h"
#include "track/note_command.h"
#include "track/track_args.h"
#include "track/track_state.h"

namespace kelvo::internal {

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
  ts.slide.slide_mode = kSlideNone;
}

void chord(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint16_t step = take_be16(ts);
  uint16_t gate = limit_gate(ts, take_be16(ts));
  uint8_t strum = take_byte(ts);
  for (int i = 0; i < 8; ++i) ts.note_slots[i] = take_byte(ts);
  set_timing(ctx, ts, step, gate);
  if (!auto_bend(ts)) {
    ts.slide.slide_mode = kSlideNone;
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


}  // namespace kelvo::internal
