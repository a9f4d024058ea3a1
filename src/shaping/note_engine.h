// The note engine: renders one note-type event (note, chord, rest, tie,
// portamento or automatic-bend note, wait) clock by clock into events.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "base/work_bounds.h"
#include "shaping/note_params.h"

namespace kelvo::internal {

struct ConversionContext;

// Clocks one conversion may step one at a time (while a modulation, slide,
// table or fade is live), over all its tracks. A real song steps a few
// million, a long one tens of millions (eight tracks of a closing fade that
// never finishes, with a pitch LFO: 25 million); a damaged one that repeats
// long modulated notes up to the clock bound of every track would take
// minutes. Past it the conversion ends (status 1).
inline constexpr int64_t kMaxClockSteps = 40'000'000 / kWorkBoundDivisor;

// Renders one event at out.pos and advances out.pos past what it wrote
// (growing the buffer as it needs, so a long modulated note never writes past
// the end). Returns the number of bytes written. Arguments after `out` follow
// the interpreter's contract: by-reference ones stay changed in TrackState,
// except the const blocks: the engine works on its own copies of the pitch
// LFO and slide blocks, and reads the amplitude LFO and the step tables,
// which a note never changes, where they are.
int render_note(ConversionContext& ctx, ChunkWriter& out, uint8_t& tie_open, uint8_t* note_slots,
                uint16_t step, uint16_t gate, int32_t& pending_delta, int16_t velocity,
                int32_t midi_channel, int32_t strum, uint8_t* held_notes, uint8_t omit_key_off,
                const PitchLfoParams& pitch, const SlideParams& slide, int16_t& bend_base,
                int16_t& bend_slide_offset, int16_t& bend_legato_offset, int16_t& bend_lfo_offset,
                const AmpLfoParams& amp, const StepTables& tables, uint8_t& slide_done,
                uint8_t modulation_enables, uint8_t bend_legato, int16_t volume, FadeState& fade,
                uint8_t bend_interval, const uint8_t* exclusive_header,
                uint8_t running_status_mode);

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
