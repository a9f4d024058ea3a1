// The dispatch loop of the track interpreter.
#pragma once

namespace kelvo::internal {

struct ConversionContext;
struct TrackState;

// Runs the track's commands from read_pos until the end mark, end_pos, a
// completed fade-out, or a stop set by a handler. Returns true when a
// completed fade-out ended the track.
bool run_dispatch_loop(ConversionContext& ctx, TrackState& ts);

}  // namespace kelvo::internal
