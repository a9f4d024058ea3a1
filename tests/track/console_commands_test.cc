/*
 * Runs commands that leave a note on the progress line, and checks which command bytes the two
 * handler lookups answer for. The first test sends byte strings through CommandTrack::run, which
 * stops at the end mark it appends, so a read position on that mark shows that the arguments were
 * skipped in full. The second test calls the lookups directly with each byte value and needs no
 * track.
 */
#include <set>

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

// Every byte belongs to at most one family, and these two families own
// exactly the bytes of their tables.
TEST(CommandTables, EachFamilyOwnsItsBytes) {
  std::set<int> command_set = {
      0x82, 0x83, 0x84, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x9B, 0xA0, 0xA1,
      0xA2, 0xA3, 0xA5, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAF, 0xB0, 0xB1, 0xB2,
      0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBF, 0xC0, 0xC8, 0xC9, 0xCA, 0xCB,
      0xCD, 0xCE, 0xCF, 0xD1, 0xD2, 0xD3, 0xD5, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xE9, 0xEA,
      0xEB, 0xEC, 0xED, 0xF0, 0xFC, 0xFD};
  std::set<int> modulation = {0x98, 0x99, 0x9A, 0x9C, 0xA4, 0xA6, 0xAE, 0xBB, 0xBC, 0xBD, 0xBE,
                              0xC5, 0xC7, 0xCC, 0xD6, 0xE1, 0xE3, 0xE4, 0xE5, 0xE6, 0xE8, 0xEE,
                              0xEF};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    uint8_t b = static_cast<uint8_t>(c);
    EXPECT_EQ(command_set_handler(b) != nullptr, command_set.count(c) == 1);
    EXPECT_EQ(modulation_command_handler(b) != nullptr, modulation.count(c) == 1);
  }
}

}  // namespace
