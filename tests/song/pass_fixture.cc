// GCC 12 reports a false -Wrestrict inside std::string's operator+ once the
// shared event reader is inlined; it is used here, in one place, with that
// check off.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "pass_fixture.h"

#include "midi_reader.h"

std::vector<std::string> PassTest::lines(const TrackBuffer& b) { return midi_reader::chunk_events(b.data); }
