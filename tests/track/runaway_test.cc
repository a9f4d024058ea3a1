// Damaged or hostile tracks end in bounded time: a jump out of the track's
// data ends the track with a warning; structures that expand without end stop
// the conversion with status 1.
#include <gtest/gtest.h>

#include "convert_helper.h"
#include "base/messages.h"
#include "track_asm.h"
#include "track_harness.h"

using namespace kelvo::internal;

namespace {

const std::string kProgress = "MIDI ch 01 converting...";

std::string jump_warning(int target) {
  char text[256];
  std::snprintf(text, sizeof text, msg::kJumpOutsideTrack, target);
  return text;
}

TEST(RunawayJumps, LeavingTheTracksDataEndsTheTrackThere) {
  // Track 0 sits between the track table and track 1; its own data runs
  // from its first command to track 1's first command.
  struct Case {
    const char* name;
    Bytes track;
    int target;  // relative to the track's first command
    std::string noted = "";  // a repeat end that finds no CFH says so first
  } cases[] = {
      {"skip past the next track's start", cat({{kMarkA, 0xF1}, be16(100), {kMarkB}}), 4 + 100},
      {"repeat end before the file's start", cat({{0xC1, 0xCF, 0x02, kMarkA, 0xC2}, be16(0x7000), {kMarkB}}),
       7 - 0x7000 + 2, msg::kRepeatStartBroken},
      {"repeat end into the track table", cat({{0xC1, 0xCF, 0x02, kMarkA, 0xC2}, be16(12), {kMarkB}}), 7 - 12 + 2,
       msg::kRepeatStartBroken},
      {"ending skipped past the end", cat({{0xC1, 0xCF, 0x02, kMarkA, 0xC3, 0x02}, be16(0xFFFF), {kMarkB}}),
       8 + 0xFFFF},
  };
  for (const Case& c : cases) {
    ZmdBuilder b;
    b.track(9, c.track).track(9, {kMarkX});
    TrackHarness h(b);
    int start = h.track_offset(0);
    TrackRun r = h.run(0);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.messages, kProgress + "[85]" + c.noted + jump_warning(start + c.target) + "done.\n");
    EXPECT_EQ(r.events, std::vector<std::string>{"0 End"});
    // The next track is converted as usual.
    EXPECT_EQ(h.run(1).messages, kProgress + "[87]done.\n");
  }
}

TEST(RunawayJumps, TheLastTracksDataEndsWithTheFile) {
  ZmdBuilder b;
  b.track(9, cat({{kMarkA, 0xF1}, be16(2), {kMarkB, 0xF1}, be16(50)}));
  TrackHarness h(b);
  TrackRun r = h.run(0);
  // The first skip lands on a note that takes the end mark for its gate, so
  // the track runs into the guard bytes; the second would leave the file.
  char truncated[256];
  std::snprintf(truncated, sizeof truncated, msg::kTrackTruncated, 1);
  EXPECT_EQ(r.messages, kProgress + "[85]" + truncated + "done.\n");

  ZmdBuilder far;
  far.track(9, cat({{kMarkA, 0xF1}, be16(50), {kMarkB}}));
  TrackHarness h2(far);
  EXPECT_EQ(h2.run(0).messages, kProgress + "[85]" + jump_warning(h2.track_offset(0) + 4 + 50) + "done.\n");
}

TEST(RunawayJumps, LandingExactlyOnTheTracksEndIsTheEnd) {
  ZmdBuilder b;
  b.raw_track(9, cat({{kMarkA, 0xF1}, be16(1), {kMarkB}})).track(9, {kMarkX});
  TrackHarness h(b);
  TrackRun r = h.run(0);
  EXPECT_EQ(r.messages, kProgress + "[85]done.\n");
  EXPECT_EQ(r.read_pos, h.track_offset(1));
}

TEST(ExpansionBombs, EightDeepRepeatsOfNothingStopWhereTheClockStandsStill) {
  TrackAsm t;
  int marks[8];
  for (int& m : marks) m = t.repeat_start(255);
  t.put(rest(0));
  for (int i = 7; i >= 0; --i) t.repeat_end(marks[i]);
  TrackRun r = run_track(9, t.bytes());
  EXPECT_EQ(r.status, 1);
  char text[256];
  std::snprintf(text, sizeof text, msg::kTrackStandsStill, 100000, 0);
  EXPECT_EQ(r.messages, kProgress + text);
}

TEST(ExpansionBombs, NotesOfOneClockWithoutEndStopAtTheCommandBound) {
  TrackAsm t;
  int marks[4];
  for (int& m : marks) m = t.repeat_start(255);
  t.put(rest(1));
  for (int i = 3; i >= 0; --i) t.repeat_end(marks[i]);
  TrackRun r = run_track(9, t.bytes());
  EXPECT_EQ(r.status, 1);
  char text[256];
  std::snprintf(text, sizeof text, msg::kTooManyTrackCommands, 2000000);
  EXPECT_EQ(r.messages, kProgress + text);
}

TEST(ExpansionBombs, RepeatedLongRestsStopAtTheClockBound) {
  TrackAsm t;
  int outer = t.repeat_start(255);
  int inner = t.repeat_start(255);
  t.put(long_note(0x80, 0xFFFF, 0)).repeat_end(inner).repeat_end(outer);
  TrackRun r = run_track(9, t.bytes());
  EXPECT_EQ(r.status, 1);
  char text[256];
  std::snprintf(text, sizeof text, msg::kTrackClockTooLong, 0x0FFFFFFF);
  EXPECT_EQ(r.messages, kProgress + text);
}

TEST(ExpansionBombs, StartOffsetBeyondTheClockBoundIsRefused) {
  TrackInputs in;
  in.start_offset = 0x10000000;
  EXPECT_EQ(run_track(9, {}, in).status, 1);
}

TEST(ExpansionBombs, RepeatsThatOpenWithoutClosingStopAtTheDepthBound) {
  // The repeat end jumps back in front of its own repeat start, which opens
  // a new level on every pass; the rest lets time pass meanwhile.
  Bytes track = cat({{0xCF, kMarkA}, rest(1), {0xC1, 0xCF, 0x02, 0xC2}, be16(11)});
  TrackRun r = run_track(9, track);
  EXPECT_EQ(r.status, 1);
  char text[256];
  std::snprintf(text, sizeof text, msg::kRepeatsTooDeep, 65536);
  EXPECT_NE(r.messages.find(text), std::string::npos);
}

TEST(ExpansionBombs, WholeConversionStopsWithStatusOneAndWritesNothing) {
  TrackAsm t;
  int outer = t.repeat_start(255);
  int inner = t.repeat_start(255);
  t.put(long_note(0x80, 0xFFFF, 0)).repeat_end(inner).repeat_end(outer);
  ZmdBuilder b;
  b.track(9, note(60, 48, 40)).track(10, t.bytes());
  ConvertResult r = convert_zmd(b.build());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.midi.empty());
  char text[256];
  std::snprintf(text, sizeof text, msg::kTrackClockTooLong, 0x0FFFFFFF);
  EXPECT_NE(r.messages.find(std::string("MIDI ch 02 converting...") + text), std::string::npos);
}

}  // namespace
