// Command handlers of the track interpreter. A handler is entered with
// read_pos just past the command byte, reads its argument bytes, leaves
// read_pos past them and works on the track's state.
#pragma once

#include <cstdint>

namespace kelvo::internal {

struct ConversionContext;
struct TrackState;

using CommandHandler = void (*)(ConversionContext& ctx, TrackState& ts, uint8_t command);

// The handlers each family provides for a command byte, or null when the
// byte is not one of its commands. The dispatch table is built from these.
CommandHandler note_command_handler(uint8_t command);        // note-type commands
CommandHandler repeat_command_handler(uint8_t command);      // C1H-C4H, F1H
CommandHandler command_set_handler(uint8_t command);         // channel voice, records, data, notes
CommandHandler modulation_command_handler(uint8_t command);  // modulation and fade commands

// The structure sub-commands of C0H (k = 3..10: d.c., segno, d.s., coda,
// tocoda, fine, [do], [loop]); `next` is the offset after the sub-command.
void run_structure_command(ConversionContext& ctx, TrackState& ts, uint8_t k);

// BFH, and the end of a track with an open tie: note-offs for everything
// the track still holds.
void release_sounding_notes(ConversionContext& ctx, TrackState& ts);

}  // namespace kelvo::internal
