/*
 * Turns each passed bound into a fatal message that names the bound; none of these functions may
 * return, because the inline checks calling them carry on as if the bound held.
 */
#include "track/track_limits.h"

#include "base/messages.h"
#include "base/report.h"

namespace kelvo::internal {

void too_many_track_commands(ConversionContext& ctx) {
  fatal(ctx, 1, msg::kTooManyTrackCommands, static_cast<int>(kMaxTrackCommands));
}

void too_many_song_commands(ConversionContext& ctx) {
  fatal(ctx, 1, msg::kTooManySongCommands, static_cast<int>(kMaxSongCommands));
}

void track_stands_still(ConversionContext& ctx, const TrackState& ts) {
  fatal(ctx, 1, msg::kTrackStandsStill, kMaxCommandsAtOneTime, static_cast<int>(ts.abstime));
}

void track_clock_too_long(ConversionContext& ctx) { fatal(ctx, 1, msg::kTrackClockTooLong, kMaxTrackClock); }

}  // namespace kelvo::internal
