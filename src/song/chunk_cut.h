// Cutting a stretch out of one finished chunk: everything between two times
// collapses to one instant, and everything after it moves earlier.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"

namespace kelvo::internal {

struct ConversionContext;

// Cuts the times s..e (absolute clocks before the cut) from the chunk. In the
// own track (the one holding the mark) the events at s stay as they are; any
// other track gets a "[@]" cue point where the cut starts. A chunk whose
// first event is End of Track, or that cannot be read up to the end of the
// cut, is left unchanged. The buffer grows (tag "MTrk_") when needed.
void cut_chunk(ConversionContext& ctx, TrackBuffer& buf, int64_t s, int64_t e, bool own_track);

}  // namespace kelvo::internal
