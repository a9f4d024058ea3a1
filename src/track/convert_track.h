// convert_track: one ZMD track into one complete MTrk chunk.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "base/zmd_image.h"
#include "base/records.h"

namespace kelvo::internal {

struct ConversionContext;

// Inputs in the driver's order. `buffer` is the fresh block of buffer_kb KiB;
// the block handed back replaces it. The tables may be reallocated (their
// rows, count and capacity are updated in place).
TrackBuffer convert_track(ConversionContext& ctx, const ZmdImage& zmd, TrackBuffer buffer,
                          int32_t& chunk_size, int32_t& read_pos, int32_t buffer_kb,
                          int32_t track_index, int32_t channel_byte, int32_t end_pos,
                          int32_t reset_interval, int32_t loop_count, int32_t release_limit,
                          int32_t start_offset, int32_t fade_speed, int32_t fade_delay,
                          uint8_t bend_interval, int32_t running_status_mode,
                          const char* track_name, SyncTable& sync, TempoTable& tempo,
                          MarkerTable& markers, int32_t& loop_start_time,
                          int32_t& loop_end_time, uint8_t fm_tracks);

}  // namespace kelvo::internal
