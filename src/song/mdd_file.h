// MDD files: system-exclusive messages written as hexadecimal text, appended
// to the conductor track.
#pragma once

#include <cstdint>
#include <string>

#include "base/track_buffer.h"

namespace kelvo::internal {

struct ConversionContext;

// Appends the messages of the MDD file named by `stored_name` (as the ZMD
// stores it; its extension becomes ".MDD") at w.pos. Each message gets the
// delta `start_offset` holds on entry; on return the cell holds the sum of
// the deltas written. The file is looked for as named, then with another
// ASCII case, then in the directory of `source_name` (may be null).
// Missing or unreadable files and messages that are not exclusive end the
// conversion (status 1).
void read_mdd_file(ConversionContext& ctx, ChunkWriter& w, int32_t& start_offset, const char* stored_name,
                   const char* source_name);

// The stored name with its extension replaced by (or extended with) ".MDD";
// false when the result does not fit 79 bytes.
bool mdd_file_name(const char* stored_name, std::string& name);

}  // namespace kelvo::internal
