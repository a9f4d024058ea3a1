// Command handlers of the track interpreter. A handler is entered with
// read_pos just past the command byte, reads its argument bytes, leaves
// read_pos past them and works on the track's state.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::internal {

struct ConversionContext;
struct TrackState;

using CommandHandler = void (*)(ConversionContext& ctx, TrackState& ts, uint8_t command);

// What the dispatch loop knows of a command byte: its handler (none for a
// byte no command claims) and its argument bytes, kArgsVary when they depend
// on the bytes themselves or the command jumps. Built at compile time from
// one table in commands.cc, where a byte claimed twice stops the build.
inline constexpr int8_t kArgsVary = -1;
struct Command {
  CommandHandler handler = nullptr;
  int8_t args = 0;
};
extern const std::array<Command, 256> kCommands;

// The structure sub-commands of C0H (k = 3..10: d.c., segno, d.s., coda,
// tocoda, fine, [do], [loop]); `next` is the offset after the sub-command.
void run_structure_command(ConversionContext& ctx, TrackState& ts, uint8_t k);

// BFH, and the end of a track with an open tie: note-offs for everything
// the track still holds.
void release_sounding_notes(ConversionContext& ctx, TrackState& ts);

}  // namespace kelvo::internal
