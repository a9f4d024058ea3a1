// GCC 12 reports a false -Wrestrict inside std::string's operator+ once the
// event reader is inlined; it is read here, in one place, with that check off.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "command_fixture.h"

#include "midi_reader.h"

Events read_chunk_events(const uint8_t* chunk) { return midi_reader::chunk_events(chunk); }
