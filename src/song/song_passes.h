// The passes that need every track: synchronisation, the tempo merge and
// mark-region removal. They edit finished chunks in place.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "base/records.h"

namespace kelvo::internal {

struct ConversionContext;

// mtrk[0..track_count] (0 is the conductor); chunk_size[k] is kept up to date.
void synchronise_tracks(ConversionContext& ctx, TrackBuffer* mtrk, int32_t track_count,
                        SyncTable& sync, int32_t* chunk_size);
void merge_tempo(ConversionContext& ctx, TrackBuffer& conductor, TempoTable& tempo,
                 const SyncTable& sync, uint8_t timer_a);
void remove_marked_regions(ConversionContext& ctx, TrackBuffer* mtrk, int32_t track_count,
                           MarkerTable& markers, const SyncTable& sync);

}  // namespace kelvo::internal
