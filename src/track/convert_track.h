// convert_track: one ZMD track into one complete MTrk chunk.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "base/zmd_image.h"
#include "base/records.h"

namespace kelvo::internal {

struct ConversionContext;

// What the driver hands convert_track for one track. The tables may be
// reallocated (their rows, count and capacity are updated in place).
struct TrackInputs {
  const ZmdImage* zmd = nullptr;
  int32_t read_pos = 0;  // where the track starts
  int32_t buffer_kb = 16;  // KiB of the fresh buffer
  int32_t track_index = 0;
  int32_t channel_byte = 0;
  int32_t end_pos = 0;
  int32_t reset_interval = -1;
  int32_t loop_count = 2;
  int32_t release_limit = 0;
  int32_t start_offset = 0;
  int32_t fade_speed = 10;
  int32_t fade_delay = 0;
  uint8_t bend_interval = 1;
  int32_t running_status_mode = 1;
  const char* track_name = "";
  SyncTable* sync = nullptr;
  TempoTable* tempo = nullptr;
  MarkerTable* markers = nullptr;
  uint8_t fm_tracks = 0;
};

// What convert_track hands back: the chunk's block, which replaces the one
// passed in, and where the track ended.
struct TrackResult {
  TrackBuffer buffer;
  int32_t chunk_size = 0;  // bytes of the chunk, header included
  int32_t read_pos = 0;    // where the interpreter stopped
  int32_t loop_start_time = 0;
  int32_t loop_end_time = 0;
};

// Converts the track into `buffer`, a fresh block of in.buffer_kb KiB.
TrackResult convert_track(ConversionContext& ctx, const TrackInputs& in, TrackBuffer buffer);

}  // namespace kelvo::internal
