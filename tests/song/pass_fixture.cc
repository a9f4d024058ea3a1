/*
 * Lists a chunk's events as text through the MIDI reader.
 */
#include "pass_fixture.h"

#include "midi_reader.h"

std::vector<std::string> PassTest::lines(const TrackBuffer& b) { return midi_reader::chunk_events(b.data); }
