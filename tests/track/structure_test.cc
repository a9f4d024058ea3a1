// d.c., d.s., segno, coda, fine and the endless [do]...[loop], through whole
// tracks. Marker bytes show on the console which parts were played.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "track_harness.h"

using namespace kelvo::internal;

namespace {

const std::string kA = "[85]", kB = "[86]", kX = "[87]";
const std::string kProgress = "MIDI ch 01 converting...";

Bytes sub(uint8_t k) { return {0xC0, k}; }
const Bytes kDc = sub(3), kSegno = sub(4), kDs = sub(5), kCoda = sub(6), kToCoda = sub(7), kFine = sub(8),
            kDo = sub(9), kLoop = sub(10);

std::string body_of(const TrackRun& r) {
  std::string tail = "done.\n";
  if (r.messages.size() < kProgress.size() + tail.size()) return "?" + r.messages;
  return r.messages.substr(kProgress.size(), r.messages.size() - kProgress.size() - tail.size());
}

std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Structure, JumpsPlayTheTrackInTheirOrder) {
  struct Case {
    const char* name;
    Bytes track;
    std::string expected;
  } cases[] = {
      // The second d.c. is passed silently.
      {"d.c. once", cat({{kMarkA}, kDc, {kMarkB}}), kA + "[d.c.]" + kA + kB},
      {"fine before any jump is passed", cat({{kMarkA}, kFine, {kMarkB}}), kA + "[fine]" + kB},
      {"d.c. then fine", cat({{kMarkA}, kFine, {kMarkB}, kDc, {kMarkX}}),
       kA + "[fine]" + kB + "[d.c.]" + kA + "[fine]"},
      {"d.s. to segno", cat({{kMarkA}, kSegno, {kMarkB}, kDs, {kMarkX}}),
       kA + "[$]" + kB + "[d.s.]" + kB + "[d.s.]" + kX},
      {"d.s. without segno goes on", cat({{kMarkA}, kDs, {kMarkB}}), kA + "[d.s.]" + kB},
      {"tocoda to the coda mark after d.c.", cat({{kMarkA}, kToCoda, {kMarkB}, kDc, kCoda, {kMarkX}}),
       kA + "[tocoda]" + kB + "[d.c.]" + kA + "[tocoda][coda]" + kX},
      // Without a coda mark, tocoda after the jump lands right after d.s.
      {"tocoda defaults to after d.s.", cat({kSegno, {kMarkA}, kToCoda, {kMarkB}, kDs, {kMarkX}}),
       "[$]" + kA + "[tocoda]" + kB + "[d.s.]" + kA + "[tocoda]" + kX},
  };
  for (const Case& c : cases) {
    TrackRun r = run_track(9, c.track);
    EXPECT_EQ(body_of(r), c.expected) << c.name;
  }
}

TEST(Structure, FineAfterTheJumpEndsTheTrackAtItsEnd) {
  ZmdBuilder b;
  b.track(9, cat({kFine, {kMarkA}, kDc})).track(9, {});
  TrackHarness h(b);
  TrackRun r = h.run(0);
  EXPECT_EQ(body_of(r), "[fine]" + kA + "[d.c.][fine]");
  EXPECT_EQ(r.read_pos, h.track_offset(1));
}

TEST(EndlessLoop, PlayedLoopCountTimesWithItsTimes) {
  // [do] at 100, a body of 384 clocks: with -l3 -f0 the track goes on after
  // the third pass, at 100 + 3 x 384 = 1252.
  TrackInputs in;
  in.loop_count = 3;
  in.fade_speed = 0;
  TrackRun r = run_track(9, cat({rest(100), kDo, {kMarkA}, rest(192), rest(192), kLoop, {kMarkX}, kDo}), in);
  EXPECT_EQ(body_of(r), "[do]" + kA + kA + kA + "[loop]" + kX + "[do]");
  EXPECT_EQ(r.loop_end_time, 484);
  // The second [do] reports the time the loop left off.
  EXPECT_EQ(r.loop_start_time, 1252);

  TrackRun once = run_track(9, cat({rest(100), kDo, rest(192), rest(192), kLoop}), in);
  EXPECT_EQ(once.loop_start_time, 100);
  EXPECT_EQ(once.loop_end_time, 484);
}

TEST(EndlessLoop, LoopCountZeroMarksStartAndEnd) {
  TrackInputs in;
  in.loop_count = 0;
  in.fade_speed = 0;
  in.start_offset = 10;
  TrackRun r = run_track(9, cat({kDo, {kMarkA}, kLoop, {kMarkX}}), in);
  EXPECT_EQ(body_of(r), "[do]" + kA + "[loop]" + kX);
  EXPECT_EQ(r.events, (std::vector<std::string>{"10 Meta 7F 5800", "10 Meta 7F 5801", "10 End"}));
}

TEST(EndlessLoop, LoopWithoutDoIsNotedAndPassed) {
  TrackRun r = run_track(9, cat({{kMarkA}, kLoop, {kMarkB}}));
  EXPECT_EQ(body_of(r), kA + msg::kLoopWithoutDo + kB);
  EXPECT_EQ(r.loop_end_time, 0);
  EXPECT_EQ(r.loop_start_time, 0);
}

TEST(EndlessLoop, DoRecordsTheClockAfterTheInitialisationWait) {
  ZmdBuilder b;
  b.track(9, kDo).track(9, kDo);
  TrackHarness h(b);
  TrackInputs in;
  in.reset_interval = 5;
  in.start_offset = 10;
  EXPECT_EQ(h.run(0, in).loop_start_time, 105);
  EXPECT_EQ(h.run(1, in).loop_start_time, 105);
}

TEST(EndlessLoop, BodyTakingNoTimeEndsTheTrackInsteadOfFadingForEver) {
  // Two passes, then the closing fade: its 1024 + 2 passes take no time, so
  // the fade never runs and when it would start again the track ends.
  TrackRun r = run_track(9, cat({kDo, {kMarkA}, kLoop, {kMarkX}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(body_of(r), "[do]" + times(2, kA) + "[loop]" + times(1026, kA) + "[loop]" + msg::kClosingFadeNeverEnds);
}

TEST(EndlessLoop, EnormousLoopCountsStopAtABound) {
  TrackInputs in;
  in.loop_count = 2000000000;
  in.fade_speed = 0;
  // A body of nothing stops where the clock stands still, one that takes
  // time at the clock bound.
  TrackRun empty = run_track(9, cat({kDo, rest(0), kLoop}), in);
  EXPECT_EQ(empty.status, 1);
  char text[256];
  std::snprintf(text, sizeof text, msg::kTrackStandsStill, 100000, 0);
  EXPECT_EQ(empty.messages, kProgress + "[do]" + text);

  TrackRun timed = run_track(9, cat({kDo, long_note(0x80, 0xFFFF, 0), kLoop}), in);
  EXPECT_EQ(timed.status, 1);
  std::snprintf(text, sizeof text, msg::kTrackClockTooLong, 0x0FFFFFFF);
  EXPECT_EQ(timed.messages, kProgress + "[do]" + text);
}

}  // namespace
