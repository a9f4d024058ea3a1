// What one render_note call hands its spans and per-clock steps: the
// track's voice, the call's own copies of the blocks it may change, and the
// per-span working values.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "shaping/note_params.h"
#include "shaping/voice_state.h"

namespace kelvo::internal {

struct ConversionContext;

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

// How an LFO runs in a span.
enum class LfoRun : uint8_t { kNone, kController, kSoftware };

// One span's copies of the values its steps may change, and its bounds.
struct Span {
  int32_t end = 0;  // last clock
  bool rest = false;
  int16_t pm_depth = 0;
  int32_t pm_delay = 0;
  uint8_t pm_mode = 0;
  int8_t am_depth = 0;
  int32_t am_delay = 0;
  uint8_t am_mode = 0;
  uint8_t bend_interval = 1;
  // A stopped LFO (one-shot end, user wave end) runs kNone for the rest of
  // the span.
  LfoRun pitch_run = LfoRun::kNone;
  LfoRun amp_run = LfoRun::kNone;
  int point = 0;  // next time point of the step tables
  // The clock whose table point the fast path applied before it left that
  // clock to the general loop, which must not apply another there.
  int64_t point_applied_at = INT64_MIN;
};

// Clocks start..end (inclusive, on the tie base). Keys on the list (unless
// the span is a rest) while `keyon` is set, then runs the per-clock steps.
int render_span(NoteCall& c, int32_t start, int32_t end, bool keyon, const uint8_t* list,
                bool rest);

// Where render_span's clock loop stands, for the fast path.
struct SpanProgress {
  bool keying = false;     // key-ons still due, the next at next_keyon
  int32_t next_keyon = 0;
  bool tables_live = false;
  bool slide_live = false;
};

// Renders the regular clocks from t on (see regular_clocks.cc) and returns
// the first clock it did not render: t itself when that clock needs the
// general loop.
int32_t render_regular_clocks(NoteCall& c, Span& s, int32_t t, const SpanProgress& g);

// Per-clock steps, in the order render_span runs them. Each writes at
// c.out.here(), advances c.out.pos and returns the bytes it wrote.
int step_tables(NoteCall& c, Span& s, int32_t t);
// Whether a step table applies at its points: 0 pitch, 1 amplitude, 2
// pressure.
bool table_live(const NoteCall& c, int which);
// Whether the table points of the span write nothing but the pressure, so
// that the fast path can apply them on its clocks.
bool pressure_points_only(const NoteCall& c);
int slide_step(NoteCall& c, int interval);
int mode0_lfos(NoteCall& c, Span& s, int32_t t);
int pitch_lfo_step(NoteCall& c, Span& s, int32_t t);
int amp_lfo_step(NoteCall& c, Span& s, int32_t t);
int fade_step(NoteCall& c);

// The pitch bend of the four components (suppressed when unchanged).
int write_bend(NoteCall& c);

// Zeroes an LFO's wave position (threshold, phase, step counter, fraction).
struct LfoState;
void restart_lfo(LfoState& lfo);

// Bytes one clock of a span can write at most, with room to spare: 8 key-ons,
// one step-table point (modulation, controller, pressure), the slide and LFO
// writes and one master-volume exclusive.
inline constexpr int32_t kClockRoom = 384;

// Keeps `n` bytes free after the write position.
void make_room(ConversionContext& ctx, ChunkWriter& out, int32_t n);

// Adds clocks to a counter that lives across notes and tracks; it wraps
// instead of overflowing.
inline void add_clocks(int32_t& counter, int32_t n) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

// Advances the writer past n bytes just written; returns n.
inline int advance(ChunkWriter& out, int n) {
  out.pos += n;
  return n;
}

}  // namespace kelvo::internal
