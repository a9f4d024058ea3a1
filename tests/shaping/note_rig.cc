/*
 * Hands the chunk to midi_reader and returns its events as lines.
 */
#include "note_rig.h"

#include "midi_reader.h"

std::vector<std::string> chunk_lines(const uint8_t* chunk) {
  return midi_reader::chunk_events(chunk);
}
