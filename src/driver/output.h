// SMF output: the MThd header and the writing of the finished file.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"

namespace kelvo::internal {

struct ConversionContext;

inline constexpr int kMthdBytes = 14;

// Format 1 header: "MThd", length 6, format 1, 0, the low 8 bits of
// chunk_count, and the division (ticks per quarter note).
void build_mthd(uint8_t* header, int32_t chunk_count, int32_t division);

// Writes the header and the first length + 8 bytes of mtrk[0..last] to
// `output_name` through the host. A name that begins with "-" is standard
// output, for a host that has streams. Failures end the conversion with status 1; so does a chunk whose
// length field does not fit its block (nothing is written then).
void write_midi_file(ConversionContext& ctx, const char* output_name, const uint8_t* header,
                     const TrackBuffer* mtrk, int32_t last);

}  // namespace kelvo::internal
