#include "command_fixture.h"
#include "base/messages.h"

using namespace kelvo::internal;

namespace {

// Commands without a MIDI counterpart: a note on the progress line, their
// argument bytes skipped, nothing written.
TEST(ConsoleCommands, PrintTheirNoteAndSkipTheirArguments) {
  const struct {
    Bytes commands;
    std::string text;
  } cases[] = {
      {{0x82}, "[@O]"},
      {{0x9B, 1, 2}, "[y2.n]"},
      {{0xA1, 1}, msg::kCmdToneSwitch},
      {{0xA2, 1, 0xA9, 1, 0xB7, 1, 0xB8, 1}, "[ADPCM][ADPCM][ADPCM][ADPCM]"},
      {{0xA5, 1}, "[y15,n]"},
      {{0xBA, 1, 2, 3, 4, 5, 6, 7, 8}, msg::kCmdOldSwitches},
      {{0xCE, 1}, "[J]"},
      {{0xCF}, msg::kCmdLoneRepeatByte},
      {{0xD5, 1, 2, 0xD7, 1, 2, 0xD8, 1, 2}, "[?m,n][?m,n][?m,n]"},
      {{0xE9, 1}, msg::kCmdOldAtS},
      {{0xF0}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.commands[0]));
    CommandTrack t;
    // A nonzero delta must survive the run: with no event written, the waiting time is still owed
    // to the next one.
    t.ts.pending_delta = 9;
    t.run(c.commands);
    EXPECT_EQ(t.console(), c.text);
    EXPECT_EQ(t.ts.read_pos, t.end_mark());
    EXPECT_EQ(t.events(), Events{});
    EXPECT_EQ(t.ts.pending_delta, 9);
  }
}

// The table's argument bytes are the bytes each command reads: a command
// with a fixed count, its arguments all zero (a jump of no distance), ends
// on the byte after them.
TEST(CommandTable, EachFixedCommandReadsItsArgumentBytes) {
  for (int c = 0; c < 256; ++c) {
    const Command& command = kCommands[c];
    if (!command.handler || command.args == kArgsVary) continue;
    SCOPED_TRACE(c);
    CommandTrack t;
    Bytes bytes = repeated(0, static_cast<size_t>(command.args) + 1);
    bytes[0] = static_cast<uint8_t>(c);
    t.run(bytes);
    EXPECT_EQ(t.ts.read_pos, t.end_mark());
  }
}

}  // namespace
