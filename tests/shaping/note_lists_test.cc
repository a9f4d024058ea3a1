/*
 * Checks the comparison of two note lists, which may also reorder them, and the engine's bounded
 * record of sounding notes.
 */
#include "shaping/note_lists.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "shaping/engine_state.h"

using namespace kelvo::internal;

namespace {

struct List {
  uint8_t b[9];
  List(std::initializer_list<int> notes) {
    for (uint8_t& x : b) x = 0xFF;
    int i = 0;
    for (int n : notes) b[i++] = static_cast<uint8_t>(n);
  }
};

TEST(NotesDiffer, ComparesAsSetsAndSortsWhatItCompares) {
  List a{64, 60, 67}, b{67, 64, 60};
  EXPECT_FALSE(notes_differ(a.b, b.b));
  EXPECT_EQ(a.b[0], 60);
  EXPECT_EQ(a.b[1], 64);
  EXPECT_EQ(a.b[2], 67);
  EXPECT_EQ(b.b[0], 60);
  EXPECT_EQ(b.b[3], 0xFF);

  // Two notes against three is settled by the counts, so d stays as given, while c is sorted all
  // the same.
  List c{62, 60}, d{60, 62, 64};
  EXPECT_TRUE(notes_differ(c.b, d.b));
  EXPECT_EQ(c.b[0], 60);
  EXPECT_EQ(d.b[0], 60) << "b is sorted only when the counts agree";
  EXPECT_EQ(d.b[1], 62);

  List e{60, 62}, f{62, 61};
  EXPECT_TRUE(notes_differ(e.b, f.b));
  EXPECT_EQ(f.b[0], 61);

  // A rest, 0x80, counts as an entry, so one against none differs.
  List empty{}, rest{0x80};
  EXPECT_TRUE(notes_differ(rest.b, empty.b));
  List g{}, h{};
  EXPECT_FALSE(notes_differ(g.b, h.b));
}

TEST(NotesDiffer, CountsAtMostEightSlots) {
  uint8_t a[9] = {8, 7, 6, 5, 4, 3, 2, 1, 0xFF};
  uint8_t b[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
  EXPECT_FALSE(notes_differ(a, b));
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[7], 8);
}

TEST(SoundingNotes, AFullListRecordsNoMoreAndRemovalClosesTheGap) {
  NoteEngineState e;
  // As a key-on records its note.
  auto add = [&e](int note) {
    const uint8_t n = static_cast<uint8_t>(note);
    if (const int slot = sounding_slot(e, n); slot >= 0) sounding_put(e, slot, n);
  };
  auto sounds = [&e](int note) { return sounding_slot(e, static_cast<uint8_t>(note)) < 0; };
  // Notes 40 to 55 take all sixteen places. For 56 sounding_slot still returns a slot that is not
  // negative, and it is sounding_put that leaves the note out, so index 16 keeps its end mark.
  // Removing 40 moves the others down and frees a place, and 56 is then recorded.
  for (int n = 0; n < 17; ++n) add(40 + n);
  EXPECT_TRUE(sounds(55));
  EXPECT_FALSE(sounds(56)) << "the 17th note is not recorded";
  EXPECT_TRUE(e.sounding_notes[16] & 0x80);
  sounding_remove(e, 40);
  EXPECT_EQ(e.sounding_notes[0], 41);
  EXPECT_TRUE(e.sounding_notes[15] & 0x80);
  add(56);
  EXPECT_TRUE(sounds(56));
}

}  // namespace
