// MDD files: system-exclusive messages written as hexadecimal text, appended
// to the conductor track.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/track_buffer.h"

namespace kelvo::internal {

struct ConversionContext;

// One MDD file as parsed: its messages one after another, ready to be
// written again with another delta.
struct MddMessages {
  std::string opened;            // the name it was found by
  std::vector<uint8_t> bytes;    // every message's bytes, status included
  std::vector<int32_t> lengths;  // each message's length
  // Whether a character before the first message (or anywhere, without
  // one) asked for the buffer's margin to be checked.
  bool margin_checked_first = false;
};

// The MDD files of one conversion. A song may name the same file any number
// of times; each file is read and parsed once, and all of them are read
// under one budget of kMaxFileBytes (every read counting at least
// kMddReadCost), so that no song makes its conversion read without end.
struct MddFiles {
  std::vector<MddMessages> parsed;
  std::unordered_map<std::string, size_t> by_name;  // formed or opened name
  int64_t bytes_read = 0;
};
inline constexpr int64_t kMddReadCost = 4096;

// Appends the messages of the MDD file named by `stored_name` (as the ZMD
// stores it; its extension becomes ".MDD") at w.pos. Each message gets the
// delta `start_offset` holds on entry; on return the cell holds the sum of
// the deltas written. The file is looked for as named, then with another
// ASCII case, then in the directory of `source_name` (may be null), unless
// `files` has it already. A name with a directory part is not opened: it
// is warned about and not found. Missing or unreadable files, a budget spent and
// messages that are not exclusive end the conversion (status 1).
void read_mdd_file(ConversionContext& ctx, ChunkWriter& w, int32_t& start_offset, const char* stored_name,
                   const char* source_name, MddFiles& files);

// The stored name with its extension replaced by (or extended with) ".MDD";
// false when the result does not fit 79 bytes.
bool mdd_file_name(const char* stored_name, std::string& name);

}  // namespace kelvo::internal
