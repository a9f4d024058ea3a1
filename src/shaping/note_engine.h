// The note engine: renders one note-type event (note, chord, rest, tie,
// portamento or automatic-bend note, wait) clock by clock into events.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "shaping/clock_steps.h"
#include "shaping/note_params.h"
#include "shaping/voice_state.h"

namespace kelvo::internal {

struct ConversionContext;

// Renders one event at out.pos and advances out.pos past what it wrote
// (growing the buffer as it needs, so a long modulated note never writes past
// the end). Returns the number of bytes written. The voice keeps what the
// engine changes of it, but for the pitch LFO and slide blocks and the
// bend-legato switch, which the engine changes for the call alone.
int render_note(ConversionContext& ctx, ChunkWriter& out, VoiceState& voice, const NoteEvent& ev);

// Note-offs (note-on, velocity 0) for every note of `list` not in `exclude`
// (may be null): the first at `delta`, the rest at 0. Removes them from the
// sounding notes. Writes at `out` (the caller keeps room: at most 8 notes).
int key_off_notes(ConversionContext& ctx, uint8_t* out, const uint8_t* list,
                  const uint8_t* exclude, int32_t delta, int channel);

void clear_sounding_notes(ConversionContext& ctx);
void set_wait_mode(ConversionContext& ctx);

// Restart an LFO at the current time; outside a tie the LFOs then wait for
// the next note.
void reset_pitch_lfo(ConversionContext& ctx, uint8_t in_tie);
void reset_amp_lfo(ConversionContext& ctx, uint8_t start_value, uint8_t in_tie);

}  // namespace kelvo::internal
