// GCC 12 reports a false -Wrestrict inside std::string when the reader's
// string building is inlined in an optimised build; it is kept to this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "note_rig.h"

#include "midi_reader.h"

std::vector<std::string> chunk_lines(const uint8_t* chunk) {
  return midi_reader::chunk_events(chunk);
}
