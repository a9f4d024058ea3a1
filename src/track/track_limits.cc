#include "track/track_limits.h"

#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "track/track_state.h"

namespace kelvo::internal {

void count_track_command(ConversionContext& ctx, TrackState& ts) {
  ts.command_count += 1;
  if (ts.command_count > kMaxTrackCommands)
    fatal(ctx, 1, msg::kTooManyTrackCommands, static_cast<int>(kMaxTrackCommands));
  ctx.commands_run += 1;
  if (ctx.commands_run > kMaxSongCommands)
    fatal(ctx, 1, msg::kTooManySongCommands, static_cast<int>(kMaxSongCommands));
  if (ts.abstime != ts.still_time) {
    ts.still_time = ts.abstime;
    ts.still_commands = 0;
  }
  ts.still_commands += 1;
  if (ts.still_commands > kMaxCommandsAtOneTime)
    fatal(ctx, 1, msg::kTrackStandsStill, kMaxCommandsAtOneTime, static_cast<int>(ts.abstime));
}

void check_track_clock(ConversionContext& ctx, const TrackState& ts, int64_t clocks) {
  if (static_cast<int64_t>(ts.abstime) + clocks > kMaxTrackClock ||
      static_cast<int64_t>(ts.pending_delta) + clocks > kMaxTrackClock)
    fatal(ctx, 1, msg::kTrackClockTooLong, kMaxTrackClock);
}

}  // namespace kelvo::internal
