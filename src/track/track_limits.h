// Bounds of the work of one track. A ZMD track is a program with jumps, so a
// damaged or hostile file could otherwise run for ever or fill memory.
#pragma once

#include <cstdint>

#include "base/work_bounds.h"

namespace kelvo::internal {

struct ConversionContext;
struct TrackState;

// Far beyond any real song (a few thousand commands a track, times its
// repeats); reaching it means the structure expands without end.
inline constexpr int64_t kMaxTrackCommands = 2'000'000 / kWorkBoundDivisor;

// The same for all tracks of one conversion together (both passes of -J
// included), so that many tracks just below the track bound still end in a
// fraction of a second.
inline constexpr int64_t kMaxSongCommands = 8'000'000 / kWorkBoundDivisor;

// Commands in a row while the track's clock stands still. Real songs put a
// handful of settings between two notes; a jump circle that takes no time
// (a tocoda back to its coda, repeats of nothing) would otherwise run on to
// the command bound, printing its bracket notes all the way.
inline constexpr int32_t kMaxCommandsAtOneTime = 100'000;

// The largest delta time a MIDI file can hold; no clock of a track may pass
// it, so every delta written fits a four-byte quantity.
inline constexpr int32_t kMaxTrackClock = 0x0FFFFFFF;

// Counts one dispatched command; past any of these bounds the conversion ends
// (status 1).
void count_track_command(ConversionContext& ctx, TrackState& ts);

// Ends the conversion (status 1) unless `clocks` more can pass on abstime
// and pending_delta.
void check_track_clock(ConversionContext& ctx, const TrackState& ts, int64_t clocks);

}  // namespace kelvo::internal
