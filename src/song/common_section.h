// makecommon: the common command section into the conductor track.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "base/work_bounds.h"
#include "base/zmd_image.h"
#include "song/song_data.h"

namespace kelvo::internal {

struct ConversionContext;

// The most commands the set-up section may hold: every one of them may name
// an MDD file or register a waveform, and a song of a few megabytes would
// otherwise hold millions. Past it the conversion ends (status 1).
inline constexpr int64_t kMaxCommonCommands = 1'000'000 / kWorkBoundDivisor;

// `conductor` is the fresh block of buffer_kb KiB ("MTrk[0]"); the block
// handed back replaces it. On return: chunk_size (tag and length included),
// end_offset (offset of the 0xFF that ends the section), result.timebase,
// and start_offset (on entry the -X wait). `source_name` is the name of the
// opened ZMD file, whose directory is searched for MDD files as well.
TrackBuffer makecommon(ConversionContext& ctx, const ZmdImage& zmd, TrackBuffer conductor,
                       int32_t buffer_kb, CommonResult& result, int32_t& start_offset,
                       int32_t reset_interval, SignatureList& signatures,
                       const CopyrightText& copyright, const char* source_name,
                       int32_t& chunk_size, int32_t& end_offset);

}  // namespace kelvo::internal
