// The interpreter frame together with the note engine and the command set:
// seq and abstime in the rows, the release of an open tie at the end of a
// track, the -r gate limit, and the endless loop's times and closing fade in
// the written events.
#include <gtest/gtest.h>

#include <algorithm>

#include "track_harness.h"

namespace {

using Events = std::vector<std::string>;

const Bytes kTempo120 = {0x91, 0x00, 0x78};
const Bytes kDo = {0xC0, 9}, kLoop = {0xC0, 10};
Bytes at_r(int v) { return {0xAC, static_cast<uint8_t>(v)}; }

TEST(TrackClock, SeqCountsCommandsAtOnePointInTime) {
  ZmdBuilder b;
  b.track(9, cat({kTempo120, note(60, 48, 40), kTempo120, kTempo120, rest(0), kTempo120}));
  TrackHarness h(b);
  TrackInputs in;
  in.start_offset = 10;
  ASSERT_EQ(h.run(0, in).status, 0);
  ASSERT_EQ(h.tempo().count, 4);
  int seq[] = {1, 1, 2, 4}, abstime[] = {10, 58, 58, 58};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h.tempo().rows[i].seq, seq[i]) << i;
    EXPECT_EQ(h.tempo().rows[i].abstime, abstime[i]) << i;
  }
}

TEST(TrackEnd, OpenTieIsReleasedUnlessKeyOffsAreOmitted) {
  struct Case {
    const char* name;
    int32_t release_limit;
    Bytes track;
    Events events;
  } cases[] = {
      {"open tie released", 0, note(60, 48, 0xFF), {"0 Bend 0", "0 On 60 127", "48 Off 60", "48 End"}},
      {"@R without -r keeps the release", 0, cat({at_r(1), note(60, 48, 0xFF)}),
       {"0 Bend 0", "0 On 60 127", "48 Off 60", "48 End"}},
      {"-r and @R omit it", -1, cat({at_r(1), note(60, 48, 0xFF)}), {"0 Bend 0", "0 On 60 127", "48 End"}},
  };
  for (const Case& c : cases) {
    TrackInputs in;
    in.release_limit = c.release_limit;
    EXPECT_EQ(run_track(9, c.track, in).events, c.events) << c.name;
  }
}

TEST(NoteCommands, GateLimitAfterAtR) {
  struct Case {
    const char* name;
    Bytes note;
    Events events;
  } cases[] = {
      {"note gate cut", note(60, 48, 30), {"0 Bend 0", "0 On 60 127", "10 Off 60", "48 End"}},
      {"short gate kept", note(60, 48, 8), {"0 Bend 0", "0 On 60 127", "8 Off 60", "48 End"}},
      {"one-byte tie stays a tie", cat({note(60, 48, 0xFF), note(60, 48, 40)}),
       {"0 Bend 0", "0 On 60 127", "58 Off 60", "96 End"}},
      {"long-note tie is cut too", long_note(60, 48, 0xFFFF), {"0 Bend 0", "0 On 60 127", "10 Off 60", "48 End"}},
  };
  for (const Case& c : cases) {
    TrackInputs in;
    in.release_limit = 10;
    EXPECT_EQ(run_track(9, cat({at_r(1), c.note}), in).events, c.events) << c.name;
  }
}

TEST(NoteCommands, PlainNoteWithVelocityAndDetune) {
  // Velocity 100 and a bend of one semitone (683) before the note.
  Bytes track = cat({{0xB9, 100}, {0xD1, 0x00, 0x00, 0x02, 0xAB}, note(60, 48, 40)});
  TrackRun r = run_track(9, track);
  EXPECT_EQ(Bytes(r.chunk.begin() + 8, r.chunk.end()),
            (Bytes{0x00, 0xE0, 0x2B, 0x45, 0x00, 0x90, 0x3C, 0x64, 0x28, 0x3C, 0x00, 0x08, 0xFF, 0x2F, 0x00}));
}

TEST(EndlessLoop, TimesShowInTheEvents) {
  TrackInputs in;
  in.loop_count = 3;
  in.fade_speed = 0;
  TrackRun r = run_track(9, cat({rest(100), kDo, rest(192), rest(192), kLoop}), in);
  EXPECT_EQ(r.events, Events{"1252 End"});

  in.loop_count = 0;
  in.start_offset = 10;
  TrackRun marked = run_track(9, cat({kDo, note(60, 48, 40), kLoop, rest(20)}), in);
  EXPECT_EQ(marked.events, (Events{"10 Meta 7F 5800", "10 Bend 0", "10 On 60 127", "50 Off 60",
                                   "58 Meta 7F 5801", "78 End"}));
}

TEST(EndlessLoop, ClosingFadeEndsTheTrackAtItsLastEvent) {
  // Volume 100 written, then the body repeats while the volume fades to 0;
  // when the level reaches 0 the track ends right after the last event.
  TrackRun r = run_track(9, cat({{0xB6, 27}, kDo, note(60, 48, 40), kLoop, {0x85}}));
  EXPECT_EQ(r.status, 0);
  ASSERT_GE(r.events.size(), 3u);
  const std::string& end = r.events.back();
  const std::string& last = r.events[r.events.size() - 2];
  EXPECT_EQ(end.substr(end.find(' ')), " End");
  EXPECT_EQ(last.substr(last.find(' ')), " Off 60");
  EXPECT_EQ(last.substr(0, last.find(' ')), end.substr(0, end.find(' ')));
  auto silent = [](const std::string& e) { return e.size() > 7 && e.substr(e.size() - 7) == " CC 7 0"; };
  EXPECT_NE(std::find_if(r.events.begin(), r.events.end(), silent), r.events.end());
  // Nothing after the loop is played.
  EXPECT_EQ(r.messages.find("[85]"), std::string::npos);
}

}  // namespace
