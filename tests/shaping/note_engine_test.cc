/*
 * Plays notes, chords, rests and waits through the engine and checks the MIDI events that come
 * out, as raw bytes or as lines that start with the absolute clock. An event's step moves time on,
 * while its gate places the key-offs or leaves the notes tied for the next event. Open ties,
 * pending time and sounding notes stay in the rig between calls, so the order of calls matters.
 * Reading the events back ends the chunk, so that comes after the last note.
 */
#include <gtest/gtest.h>

#include "note_rig.h"
#include "shaping/engine_state.h"

using namespace kelvo::internal;

namespace {

using Events = std::vector<std::string>;

TEST(RenderNote, PlainNoteWritesCentreBendNoteOnAndOffAndLeavesTheRestPending) {
  NoteRig r;
  r.note(60, 48, 40);
  // The key-off is the last three bytes: delta 40, note 60, velocity 0. It has no status byte
  // because the note-on status 0x90 is still running. The other 48 - 40 = 8 clocks stay in
  // pending_delta.
  EXPECT_EQ(r.bytes(), (std::vector<uint8_t>{0x00, 0xE0, 0x00, 0x40, 0x00, 0x90, 0x3C, 0x64, 0x28,
                                             0x3C, 0x00}));
  EXPECT_EQ(r.pending_delta, 8);
  EXPECT_EQ(r.tie_open, 0);
}

TEST(RenderNote, DetuneGoesOutWithTheNoteStart) {
  NoteRig r;
  // The bend is sent as 8192 + 683 = 8875 in two 7-bit halves, low half first: 8875 = 69 * 128 +
  // 43, hence 0x2B and 0x45.
  r.bend_base = 683;
  r.note(60, 48, 40);
  std::vector<uint8_t> b = r.bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4),
            (std::vector<uint8_t>{0, 0xE0, 0x2B, 0x45}));
}

TEST(RenderNote, ChordKeysAllNotesTogetherWithoutStrum) {
  NoteRig r;
  r.chord({60, 64, 67}, 48, 40);
  EXPECT_EQ(r.events(), (Events{"0 Bend 0", "0 On 60 100", "0 On 64 100", "0 On 67 100",
                                "40 Off 60", "40 Off 64", "40 Off 67", "48 End"}));
}

TEST(RenderNote, StrumSpacesTheKeyOnsAndSkipsSoundingNotesInTheirSlot) {
  NoteRig r;
  r.chord({60, 64, 67}, 48, 40, 4);
  EXPECT_EQ(r.body(), (Events{"0 Bend 0", "0 On 60 100", "4 On 64 100", "8 On 67 100", "40 Off 60",
                              "40 Off 64", "40 Off 67"}));

  // 64 is still sounding (no key-offs): it keeps its strum slot but is not
  // keyed again.
  NoteRig s;
  s.omit_key_off = 1;
  s.note(64, 48, 40);
  // Strum slots count from this chord's start at 48: 60 goes out at 48, the slot at 52 stays
  // silent, and 67 still waits for 56.
  s.chord({60, 64, 67}, 48, 40, 4);
  EXPECT_EQ(s.body(), (Events{"0 Bend 0", "0 On 64 100", "48 On 60 100", "56 On 67 100"}));
}

TEST(RenderNote, TiedStrumIsIgnored) {
  NoteRig r;
  r.chord({60, 64}, 48, kTieGate, 4);
  r.rest(48, 40);
  EXPECT_EQ(r.body(), (Events{"0 Bend 0", "0 On 60 100", "0 On 64 100", "88 Off 60", "88 Off 64"}));
}

TEST(RenderNote, GateLongerThanStepTies) {
  NoteRig r;
  r.note(60, 48, 60);
  EXPECT_EQ(r.tie_open, 1);
  EXPECT_EQ(r.ctx.shaping.engine.tie_time, 48);
  EXPECT_EQ(r.pending_delta, 48);
}

TEST(Ties, IntoTheSameNoteSoundsOnce) {
  NoteRig r;
  r.note(60, 48, kTieGate);
  r.note(60, 48, 40);
  EXPECT_EQ(r.events(), (Events{"0 Bend 0", "0 On 60 100", "88 Off 60", "96 End"}));
  EXPECT_EQ(r.tie_open, 0);
  EXPECT_EQ(r.ctx.shaping.engine.tie_time, 0);
}

TEST(Ties, IntoAChordKeysOffMissingNotesFirstAndKeysOnlyNewOnesInAscendingOrder) {
  NoteRig r;
  r.chord({62, 60}, 48, kTieGate);
  // 62 is missing here, so it goes off at 48 before the new keys, while 60 sounds on until 48 + 40
  // = 88. The chord that opens the tie is keyed in its listed order, 62 before 60; only the notes
  // joining it are sorted.
  r.chord({67, 60, 64}, 48, 40);
  EXPECT_EQ(r.body(), (Events{"0 Bend 0", "0 On 62 100", "0 On 60 100", "48 Off 62", "48 On 64 100",
                              "48 On 67 100", "88 Off 60", "88 Off 64", "88 Off 67"}));
}

TEST(Ties, RunOnThroughARest) {
  NoteRig r;
  r.note(60, 48, kTieGate);
  r.rest(48, 40);
  EXPECT_EQ(r.events(), (Events{"0 Bend 0", "0 On 60 100", "88 Off 60", "96 End"}));
}

TEST(Ties, UntiedRestAfterAReleasedNotePassesTime) {
  NoteRig r;
  r.note(60, 48, 40);
  r.rest(48, 48);
  r.note(62, 48, 40);
  EXPECT_EQ(r.body(),
            (Events{"0 Bend 0", "0 On 60 100", "40 Off 60", "96 On 62 100", "136 Off 62"}));
}

TEST(BendLegato, ChangesPitchByBendingTheSoundingNote) {
  NoteRig r;
  r.bend_legato = 1;
  r.note(60, 48, kTieGate);
  r.note(64, 48, 40);
  // Four semitones at 683 units each make 2732. The key-off names 60, the key that was pressed,
  // although 64 is the pitch heard last.
  EXPECT_EQ(r.body(), (Events{"0 Bend 0", "0 On 60 100", "48 Bend 2732", "88 Off 60"}));
  EXPECT_EQ(r.bend_legato_offset, 2732);
}

TEST(BendLegato, DifferencesBeyondTwelveSemitonesBendToTheRangeEnd) {
  struct Case {
    int to;
    const char* bend;
  } cases[] = {
      {72, "48 Bend 8191"}, {80, "48 Bend 8191"}, {48, "48 Bend -8192"}, {30, "48 Bend -8192"}};
  // An octave would need 12 * 683 = 8196, just past the largest bend of 8191, so it is already
  // clamped. Index 1 skips the centre bend written with the first note.
  for (const Case& c : cases) {
    NoteRig r;
    r.bend_legato = 1;
    r.note(60, 48, kTieGate);
    r.note(c.to, 48, 40);
    EXPECT_EQ(only(r.body(), "Bend")[1], c.bend) << c.to;
  }
}

TEST(BendLegato, ChordsInATieAreReKeyedInstead) {
  NoteRig r;
  r.bend_legato = 1;
  r.chord({60, 64}, 48, kTieGate);
  r.note(62, 48, 40);
  EXPECT_EQ(r.body(), (Events{"0 Bend 0", "0 On 60 100", "0 On 64 100", "48 Off 60", "48 Off 64",
                              "48 On 62 100", "88 Off 62"}));
}

TEST(BendLegato, PortamentoWithoutRateInsideATieSwitchesToBendLegato) {
  NoteRig r;
  r.note(60, 48, kTieGate);
  r.slide.slide_mode = 1;  // amount and fine part 0
  r.note(62, 48, 40);
  EXPECT_EQ(r.body(), (Events{"0 Bend 0", "0 On 60 100", "48 Bend 1366", "88 Off 60"}));
}

TEST(HeldNotes, AreNotKeyedAgainAndAreReleasedAfterTheNextUntiedNote) {
  NoteRig r;
  r.held_notes[0] = 60;  // keyed by the interpreter itself
  r.chord({60, 64}, 48, 40);
  // 60 gets a key-off with no key-on in this chunk, after the chord's own key-off on the same
  // clock.
  EXPECT_EQ(r.body(), (Events{"0 Bend 0", "0 On 64 100", "40 Off 64", "40 Off 60"}));
  EXPECT_EQ(r.held_notes[0], kNoNote);
}

TEST(HeldNotes, ARestTakesThemOverAndReleasesThem) {
  NoteRig r;
  r.held_notes[0] = 60;
  r.held_notes[1] = 62;
  r.rest(48, 40);
  EXPECT_EQ(r.body(), (Events{"40 Off 60", "40 Off 62"}));
  EXPECT_EQ(r.held_notes[0], kNoNote);
}

TEST(OmitKeyOff, WritesNoNoteOffAndNeverKeysASoundingNoteAgain) {
  NoteRig r;
  r.omit_key_off = 1;
  r.note(60, 48, 40);
  r.note(60, 48, 40);
  r.note(62, 48, 40);
  EXPECT_EQ(r.events(), (Events{"0 Bend 0", "0 On 60 100", "96 On 62 100", "144 End"}));
}

TEST(OmitKeyOff, ANoteBeyondSixteenSoundingIsStillKeyedButNotRemembered) {
  NoteRig r;
  r.omit_key_off = 1;
  // Notes 40 to 56 start at clocks 0 to 16. The first sixteen fill the list, so 56 is not found
  // there and is keyed again at 17, while 40 is found and skipped: 17 + 1 = 18 key-ons.
  for (int n = 40; n < 57; ++n) r.note(n, 1, 1);  // 17 notes
  r.note(56, 1, 1);                               // the 17th again
  r.note(40, 1, 1);                               // remembered: not keyed again
  Events on = only(r.body(), "On");
  ASSERT_EQ(on.size(), 18u);
  EXPECT_EQ(on[16], "16 On 56 100");
  EXPECT_EQ(on[17], "17 On 56 100");
}

TEST(WaitMode, PassesTimeInsideATieWithoutReKeyingAndIsCleared) {
  NoteRig r;
  r.note(60, 48, kTieGate);
  r.wait(24);
  EXPECT_EQ(r.ctx.shaping.engine.wait_mode, 0);
  EXPECT_EQ(r.tie_open, 1);
  r.note(60, 48, 40);
  // The wait lengthens the tie by its 24 clocks: the key-off falls at 48 + 24 + 40 = 112 and the
  // end at 48 + 24 + 48 = 120.
  EXPECT_EQ(r.events(), (Events{"0 Bend 0", "0 On 60 100", "112 Off 60", "120 End"}));
}

TEST(WaitMode, AfterAReleasedNoteOnlyAddsTime) {
  NoteRig r;
  r.note(60, 48, 40);
  r.wait(30);
  EXPECT_EQ(r.pending_delta, 38);
  EXPECT_EQ(r.body(), (Events{"0 Bend 0", "0 On 60 100", "40 Off 60"}));
}

TEST(KeyOffNotes, SkipsExcludedNotesAndPutsTheDeltaOnTheFirst) {
  NoteRig r;
  r.omit_key_off = 1;
  r.chord({60, 62, 64}, 10, 10);
  const uint8_t list[9] = {60, 62, 64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t keep[9] = {62, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The pending 10 clocks become the delta of the first key-off, and 64 follows with delta 0. They
  // are then spent, so the field is zeroed; otherwise the End of Track would land at 20.
  r.out.pos += key_off_notes(r.ctx, r.out.here(), list, keep, r.pending_delta, 0);
  r.pending_delta = 0;
  EXPECT_EQ(r.events(), (Events{"0 Bend 0", "0 On 60 100", "0 On 62 100", "0 On 64 100",
                                "10 Off 60", "10 Off 64", "10 End"}));
  // 60 and 64 left the sounding notes; 62 still sounds and is not keyed again.
  NoteRig& s = r;
  EXPECT_EQ(s.ctx.shaping.engine.sounding_notes[0], 62);
  EXPECT_TRUE(s.ctx.shaping.engine.sounding_notes[1] & 0x80);
}

TEST(RenderNote, ALongDenselyModulatedNoteGrowsTheBufferAsItGoes) {
  NoteRig r(16);
  r.modulation_enables = kEnablePitchLfo;
  r.pitch.pm_mode = 2;
  r.pitch.pm_depth = 4000;
  r.pitch.pm_speed = 3;
  r.pitch.pm_wave = 0;
  r.note(60, 60000, 60000);
  EXPECT_GT(r.out.buffer.capacity, 16 * 1024);
  EXPECT_EQ(r.out.buffer.capacity, r.out.size_kb * 1024);
  EXPECT_LE(r.out.pos, r.out.buffer.capacity);
  Events ev = r.events();
  // A bend takes at least three bytes, a delta and two data bytes, so this many run far past the
  // starting 16 KB within a single render call.
  EXPECT_GT(ev.size(), 50000u);  // a bend on nearly every clock
  EXPECT_EQ(ev[ev.size() - 2], "60000 Off 60");
  for (const std::string& e : ev) ASSERT_EQ(e.find('!'), std::string::npos) << e;
}

}  // namespace
