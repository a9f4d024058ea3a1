// Commands that act through the note engine: releasing what sounds, and
// restarting the LFOs.
#include <cstring>

#include "command_fixture.h"
#include "shaping/note_engine.h"

namespace {

// Until the note engine is linked in, its key-off writer writes nothing.
bool note_engine_present() {
  // Tries a key-off for note 60 on a throwaway track, so the bytes it may write at the chunk's
  // position disturb no test.
  CommandTrack t;
  const uint8_t one[] = {60, 0xFF};
  return key_off_notes(t.ctx, t.ts.out.here(), one, nullptr, 0, 0) > 0;
}
// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave the helper and the test would go on.
#define REQUIRE_NOTE_ENGINE() \
  if (!note_engine_present()) GTEST_SKIP() << "the note engine is not linked in yet"

// FFH marks an empty entry and also ends the list. Up to eight notes leave an end mark in place;
// more than nine would write past the list.
void set_list(uint8_t* list, std::initializer_list<uint8_t> notes) {
  std::memset(list, 0xFF, 9);
  int i = 0;
  for (uint8_t n : notes) list[i++] = n;
}

bool empty(const uint8_t* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] != 0xFF) return false;
  return true;
}

TEST(ReleaseAll, ReleasesByWhatIsHeldAndWhatSounds) {
  REQUIRE_NOTE_ENGINE();
  const struct {
    const char* what;
    std::initializer_list<uint8_t> current, previous, held;
    Events events;
  } cases[] = {
      {"nothing held: the previous keyed notes", {40, 43}, {40, 43}, {}, {"10 Off 40", "10 Off 43"}},
      {"held notes and an empty slot", {}, {35}, {60, 62}, {"10 Off 60", "10 Off 62"}},
      {"current notes first, then the held ones", {50}, {35}, {60}, {"10 Off 50", "10 Off 60"}},
      {"a rest with held notes", {0x80}, {35}, {60}, {"10 Off 60"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTrack t;
    // The first nine slots hold the current notes and the next nine the previous ones. Previous
    // notes are released only when nothing is held: in the second case 35 stays silent and the
    // held 60 and 62 are released.
    set_list(t.ts.note_slots, c.current);
    set_list(t.ts.note_slots + 9, c.previous);
    set_list(t.ts.held_notes, c.held);
    t.ts.pending_delta = 10;
    t.run({0xBF});
    EXPECT_EQ(t.events(), c.events);
    EXPECT_EQ(t.ts.pending_delta, 0);
    EXPECT_TRUE(empty(t.ts.held_notes, 9));
  }
}

TEST(ReleaseAll, NothingHeldEmptiesBothHalvesOfTheSlots) {
  REQUIRE_NOTE_ENGINE();
  CommandTrack t;
  set_list(t.ts.note_slots, {40});
  set_list(t.ts.note_slots + 9, {40});
  t.run({0xBF});
  EXPECT_TRUE(empty(t.ts.note_slots, 18));
}

// With a rest (80H) as the current entry and no held notes, the previous 40 is neither released
// nor removed, and the delta keeps waiting.
TEST(ReleaseAll, ARestWithNothingHeldReleasesNothing) {
  REQUIRE_NOTE_ENGINE();
  CommandTrack t;
  set_list(t.ts.note_slots, {0x80});
  set_list(t.ts.note_slots + 9, {40});
  t.ts.pending_delta = 10;
  t.run({0xBF});
  EXPECT_EQ(t.events(), Events{});
  EXPECT_EQ(t.ts.pending_delta, 10);
  EXPECT_EQ(t.ts.note_slots[9], 40);
}

TEST(ReleaseAll, OnlyTheEightRememberedHeldNotesAreReleased) {
  REQUIRE_NOTE_ENGINE();
  CommandTrack t;
  Bytes commands;
  for (uint8_t n = 48; n < 57; ++n) commands.insert(commands.end(), {0xCD, n});
  commands.push_back(0xBF);
  t.run(commands);
  Events e = t.events();
  // One bend, nine note-ons and eight note-offs, so the offs begin at index 10. Note 56 was keyed
  // ninth and gets no off here.
  ASSERT_EQ(e.size(), 1u + 9u + 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e[10 + i], "0 Off " + std::to_string(48 + i));
}

TEST(LfoCommands, ResetsDisarmTheLfosOutsideATie) {
  REQUIRE_NOTE_ENGINE();
  const Bytes commands[] = {{0xBB, 0x01}, {0xBB, 0x00}, {0xBC, 0x01}, {0xAE, 0x10}, {0xE6, 0x00, 0x20},
                            {0xE4, 1, 2, 3, 4, 5, 6, 7, 8}, {0xE5, 1, 2, 3, 4, 5, 6, 7, 8},
                            {0xEE, 0xFF, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8},
                            {0xEF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}};
  for (const Bytes& c : commands) {
    for (uint8_t tie : {0, 1}) {
      SCOPED_TRACE(testing::Message() << int(c[0]) << " tie " << int(tie));
      CommandTrack t;
      t.ctx.shaping.engine.lfo_armed = 1;
      t.ctx.shaping.engine.tie_time = 40;
      t.ctx.shaping.pitch_lfo.threshold = 9;
      t.ctx.shaping.amp_lfo.threshold = 9;
      t.ts.tie_open = tie;
      t.ts.amp.am_rest_value = 90;
      t.run(c);
      // An open tie keeps the LFOs armed. The threshold and clock checked below are reset with or
      // without a tie, the clock to the tie time of 40.
      EXPECT_EQ(t.ctx.shaping.engine.lfo_armed, tie);
      bool pitch = c[0] == 0xBB || c[0] == 0xE6 || c[0] == 0xE4 || c[0] == 0xEE;
      const LfoState& lfo = pitch ? t.ctx.shaping.pitch_lfo : t.ctx.shaping.amp_lfo;
      EXPECT_EQ(lfo.threshold, 0);
      EXPECT_EQ(pitch ? t.ctx.shaping.engine.pm_clock : t.ctx.shaping.engine.am_clock, 40);
      if (!pitch) {
        EXPECT_EQ(t.ctx.shaping.amp_lfo.am_value, 90);
      }
    }
  }
}

TEST(ReleaseAll, MakesRoomWhenTheChunkIsFull) {
  REQUIRE_NOTE_ENGINE();
  CommandTrack t;
  Bytes commands;
  for (uint8_t n = 48; n < 56; ++n) commands.insert(commands.end(), {0xCD, n});
  t.run(commands);
  // As at the end of a track after a command that filled the buffer.
  t.ts.out.pos = t.ts.out.buffer.capacity - 2;
  // The largest delta that fits in four bytes. The first note-off then takes 4+2 bytes and the
  // other seven take 1+2 each.
  t.ts.pending_delta = 0x0FFFFFFF;
  // Called directly because run() grows the chunk before a command, which would hide whether the
  // release makes its own room.
  release_sounding_notes(t.ctx, t.ts);
  EXPECT_GT(t.ts.out.buffer.capacity, 16 * 1024);
  // A four-byte delta on the first note-off; all follow the note-ons in
  // running status.
  EXPECT_EQ(t.ts.out.pos, 16 * 1024 - 2 + 6 + 7 * 3);
}

}  // namespace
