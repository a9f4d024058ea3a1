// The command set and modulation commands inside whole tracks: their events
// against the notes' timing, a volume entering a running fade, and where a
// wait and a mark land.
#include <gtest/gtest.h>

#include <algorithm>

#include "track_harness.h"

namespace {

TEST(TrackCommands, EventsLandBetweenTheNotesAtTheirClock) {
  const struct {
    const char* what;
    Bytes commands;
    std::vector<std::string> events;
  } cases[] = {
      {"controller after a note waits for the note's step",
       cat({note(60, 48, 40), {0xB5, 0x0B, 0x50}, note(62, 24, 24)}),
       {"0 Bend 0", "0 On 60 127", "40 Off 60", "48 CC 11 80", "48 On 62 127", "72 Off 62", "72 End"}},
      {"velocity clamps apply to the next notes",
       cat({{0xB9, 200}, note(60, 24, 24), {0xCB, 27}, note(62, 24, 24)}),
       {"0 Bend 0", "0 On 60 127", "24 Off 60", "24 On 62 100", "48 Off 62", "48 End"}},
      {"held note keyed and released where the step ends",
       cat({note(60, 48, 24), {0xCD, 64, 0xBF}}),
       {"0 Bend 0", "0 On 60 127", "24 Off 60", "48 On 64 127", "48 Off 64", "48 End"}},
      {"raw block between notes", cat({note(60, 24, 24), {0xEC, 0x00, 0x03, 0xB0, 0x07, 0x40}}),
       {"0 Bend 0", "0 On 60 127", "24 Off 60", "24 CC 7 64", "24 End"}},
      {"modulation switched off between notes", cat({note(60, 24, 24), {0xBB, 0x00}}),
       {"0 Bend 0", "0 On 60 127", "24 Off 60", "24 CC 1 0", "24 End"}},
      {"mark between notes", cat({note(60, 24, 24), {0xC0, 11}, note(62, 24, 24)}),
       {"0 Bend 0", "0 On 60 127", "24 Off 60", "24 Meta 07 5B215D", "24 On 62 127", "48 Off 62",
        "48 End"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrackRun r = run_track(9, c.commands);
    EXPECT_EQ(r.events, c.events);
  }
}

TEST(TrackCommands, VolumeDuringAFadeOutEntersAtTheFadeLevel) {
  // Fade speed 64: the level falls by one every two clocks, to 96 after 64.
  TrackRun r = run_track(9, cat({{0xB6, 27, 0xA6, 64}, note(60, 64, 64), {0xB6, 47}, note(62, 1, 1)}));
  auto at = [&](const std::string& e) { return std::find(r.events.begin(), r.events.end(), e) != r.events.end(); };
  EXPECT_TRUE(at("0 CC 7 100"));
  EXPECT_TRUE(at("61 CC 7 75"));
  // Volume 80 at level 96.
  EXPECT_TRUE(at("64 CC 7 60"));
}

TEST(TrackCommands, WaitAndMarkAfterWrittenEvents) {
  ZmdBuilder b;
  b.track(9, cat({note(60, 48, 48), {0xB0, 0x83, 0xC0, 12, 0xB1}}));
  TrackHarness h(b);
  TrackInputs in;
  in.start_offset = 10;
  TrackRun r = h.run(0, in);
  ASSERT_EQ(h.sync().count, 1);
  // The wait points at the delta of the event after it: header, bend,
  // note-on, note-off and volume come before.
  EXPECT_EQ(h.sync().rows[0].pos, 8 + 4 + 4 + 3 + 4);
  EXPECT_EQ(h.sync().rows[0].abstime, 58);
  EXPECT_EQ(h.sync().rows[0].seq, 2);
  ASSERT_EQ(h.markers().count, 1);
  EXPECT_EQ(h.markers().rows[0].abstime, 58);
  EXPECT_EQ(h.markers().rows[0].flags, 2);
  // After the cue point the pan carries its status byte again.
  EXPECT_EQ(r.events, (std::vector<std::string>{"10 Bend 0", "10 On 60 127", "58 Off 60", "58 CC 7 0",
                                                "58 Meta 07 5B405D", "58 CC 10 0", "58 End"}));
  const Bytes tail = {0x00, 0xB0, 0x0A, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(Bytes(r.chunk.end() - 8, r.chunk.end()), tail);
}

}  // namespace
