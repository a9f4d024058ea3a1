// --info: what a song holds, as readable lines in the message style.
#pragma once

#include <string>

#include "program/batch_convert.h"

namespace kelvo::internal {

// The song's path, its result, its title and length, each ZMD track with
// its kind, channel, name and notes (or that it was skipped), and the
// signature and MDD files it used or missed. A signature file that is not
// there is "none" unless it was named (`signature_named`, as -g names it):
// only a file the song or the user asked for can be missing.
std::string info_text(const SongRecord& song, const MessageStyle& style, bool meta_text_utf8,
                      bool signature_named = false);

// The result in words: converted, converted with warnings, failed.
const char* result_text(SongResult result);

}  // namespace kelvo::internal
