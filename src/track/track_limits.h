// Bounds of the work of one track. A ZMD track is a program with jumps, so a
// damaged or hostile file could otherwise run for ever or fill memory.
#pragma once

#include <cstdint>

#include "base/context.h"
#include "base/cancel.h"
#include "base/work_bounds.h"
#include "track/track_state.h"

namespace kelvo::internal {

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

// The ends of the conversion (status 1) at these bounds, out of the way of
// the checks, which run on every command and note.
[[noreturn, gnu::cold]] void too_many_track_commands(ConversionContext& ctx);
[[noreturn, gnu::cold]] void too_many_song_commands(ConversionContext& ctx);
[[noreturn, gnu::cold]] void track_stands_still(ConversionContext& ctx, const TrackState& ts);
[[noreturn, gnu::cold]] void track_clock_too_long(ConversionContext& ctx);

// Counts one dispatched command; past any of these bounds the conversion ends
// (status 1).
inline void count_track_command(ConversionContext& ctx, TrackState& ts) {
  ts.command_count += 1;
  if (ts.command_count > kMaxTrackCommands) too_many_track_commands(ctx);
  ctx.commands_run += 1;
  if (ctx.commands_run > kMaxSongCommands) too_many_song_commands(ctx);
  if ((ctx.commands_run & 1023) == 0) check_cancel(ctx);
  if (ts.abstime != ts.still_time) {
    ts.still_time = ts.abstime;
    ts.still_commands = 0;
  }
  ts.still_commands += 1;
  if (ts.still_commands > kMaxCommandsAtOneTime) track_stands_still(ctx, ts);
}

// Ends the conversion (status 1) unless `clocks` more can pass on abstime
// and pending_delta.
inline void check_track_clock(ConversionContext& ctx, const TrackState& ts, int64_t clocks) {
  if (static_cast<int64_t>(ts.abstime) + clocks > kMaxTrackClock ||
      static_cast<int64_t>(ts.pending_delta) + clocks > kMaxTrackClock)
    track_clock_too_long(ctx);
}

}  // namespace kelvo::internal
