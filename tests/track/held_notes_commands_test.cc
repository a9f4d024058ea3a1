/*
 * Checks how CDH keys and remembers held notes, and that BFH with nothing to release leaves the
 * delta alone. Each test compares the events with the held list, since the two can differ: a
 * repeated note is keyed once, and a ninth note sounds without being remembered.
 */
#include "command_fixture.h"

namespace {

TEST(HeldKeyOn, KeysEachNoteOnceAfterTheCurrentBend) {
  CommandTrack t;
  t.ts.bend_base = 64;
  t.ts.pending_delta = 12;
  t.run({0xCD, 60, 0xCD, 60, 0xCD, 62});
  // Nothing sounds yet: the bend goes first so that the notes start in tune.
  EXPECT_EQ(t.events(), (Events{"12 Bend 64", "12 On 60 127", "12 On 62 127"}));
  EXPECT_EQ(t.ts.held_notes[0], 60);
  EXPECT_EQ(t.ts.held_notes[1], 62);
  EXPECT_EQ(t.ts.held_notes[2], 0xFF);
}

TEST(HeldKeyOn, NoBendWhileANoteSounds) {
  CommandTrack t;
  // A note in the first slot counts as sounding, so no bend goes before the new one.
  t.ts.note_slots[0] = 50;
  t.ts.note_slots[1] = 0xFF;
  t.run({0xCD, 60});
  EXPECT_EQ(t.events(), (Events{"0 On 60 127"}));
}

TEST(HeldKeyOn, NinthNoteIsKeyedButNotRemembered) {
  CommandTrack t;
  Bytes commands;
  for (uint8_t n = 48; n < 57; ++n) commands.insert(commands.end(), {0xCD, n});
  t.run(commands);
  Events want = {"0 Bend 0"};
  for (int n = 48; n < 57; ++n) want.push_back("0 On " + std::to_string(n) + " 127");
  EXPECT_EQ(t.events(), want);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.ts.held_notes[i], 48 + i);
  EXPECT_EQ(t.ts.held_notes[8], 0xFF);
}

// Only the low seven bits count: BCH is 188, and 188-128 is 60.
TEST(HeldKeyOn, NoteNumberAboveSeventyBitsIsHeldAsItGoesOut) {
  CommandTrack t;
  t.run({0xCD, 0xBC});
  EXPECT_EQ(t.events(), (Events{"0 Bend 0", "0 On 60 127"}));
  EXPECT_EQ(t.ts.held_notes[0], 60);
}

TEST(ReleaseAll, NothingToReleaseKeepsThePendingDelta) {
  CommandTrack t;
  t.ts.pending_delta = 33;
  t.run({0xBF});
  EXPECT_EQ(t.events(), Events{});
  EXPECT_EQ(t.ts.pending_delta, 33);
}

}  // namespace
