// The three song-level passes working together on one song: track 2 waits
// for a signal from track 1, its tempo changes land in the conductor at the
// times the wait gives them, and a "[@]" ... "[@]" stretch is then cut out
// of every chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "whole_song.h"

using namespace kelvo::internal;

namespace {

using namespace whole_song;
using Lines = std::vector<std::string>;

// Track 1 (MIDI channel 1): notes at 0, 96 and 192, a send to track 2 at
// 192, a note at 288 and a long one at 384..576.
// Track 2 (MIDI channel 2): a note at 0, a wait at 48 (8 clocks after the
// note-off), tempo 90 at once, notes at 48, 144, tempo 100 at 240, notes at
// 240 and 336, all by its own clock. The wait lasts until 192, so everything
// after it moves 144 clocks later.
Bytes song(bool marks) {
  Bytes none;
  Bytes one = cat({note(60, 96, 90), note(62, 96, 90), send_to(1), note(64, 96, 90),
                   marks ? mark_at() : none, note(65, 96, 90), note(67, 192, 180)});
  Bytes two = cat({note(48, 48, 40), wait_here(), tempo(90), note(50, 96, 90), note(52, 96, 90),
                   tempo(100), note(53, 96, 90), marks ? mark_at() : none, note(55, 96, 90)});
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120)}));
  b.track(9, one).track(10, two);
  return b.build();
}

TEST(SongPassesWholeSong, TempoChangesAfterAWaitLandAtTheSynchronisedTime) {
  ConvertResult r = convert(song(false));
  ASSERT_EQ(r.status, 0) << r.messages;
  ASSERT_EQ(smf_problem(r.midi), "");
  EXPECT_EQ(r.messages, std::string(msg::kBanner) + format_text(msg::kMidiConverting, 1) + msg::kTrackDone +
                            format_text(msg::kMidiConverting, 2) + msg::kTrackDone + msg::kSettingSync +
                            msg::kCompleted);
  // 60000000 / 90 = 666666 = 0A2C2A; 60000000 / 100 = 600000 = 0927C0.
  EXPECT_EQ(r.events(0), (Lines{"0 Meta 51 07A120", "192 Meta 51 0A2C2A", "384 Meta 51 0927C0", "384 End"}));
  EXPECT_EQ(r.events(1), (Lines{"0 Bend 0", "0 On 60 127", "90 Off 60", "96 On 62 127", "186 Off 62",
                                "192 On 64 127", "282 Off 64", "288 On 65 127", "378 Off 65",
                                "384 On 67 127", "564 Off 67", "576 End"}));
  EXPECT_EQ(r.events(2), (Lines{"0 Bend 0 ch1", "0 On 48 127 ch1", "40 Off 48 ch1", "192 On 50 127 ch1",
                                "282 Off 50 ch1", "288 On 52 127 ch1", "378 Off 52 ch1",
                                "384 On 53 127 ch1", "474 Off 53 ch1", "480 On 55 127 ch1",
                                "570 Off 55 ch1", "576 End"}));
}

TEST(SongPassesWholeSong, AMarkCutAfterSynchronisationShortensEveryChunk) {
  // "[@]" at 288 in track 1 and at 336 + 144 = 480 in track 2: the stretch
  // 288..480 goes, and everything after it moves 192 clocks earlier.
  ConvertResult r = convert(song(true));
  ASSERT_EQ(r.status, 0) << r.messages;
  ASSERT_EQ(smf_problem(r.midi), "");
  EXPECT_EQ(r.messages, std::string(msg::kBanner) + format_text(msg::kMidiConverting, 1) + msg::kCmdMarkAt +
                            msg::kTrackDone + format_text(msg::kMidiConverting, 2) + msg::kCmdMarkAt +
                            msg::kTrackDone + msg::kSettingSync + msg::kCompleted);
  const std::string cue = "Meta 07 5B405D";

  // The conductor has no event at 288: the tempo at 384 is the first event
  // beyond it and comes to stand at 288, and its End of Track with it.
  EXPECT_EQ(r.events(0), (Lines{"0 Meta 51 07A120", "192 Meta 51 0A2C2A", "288 Meta 51 0927C0", "288 End"}));

  // Track 1 holds the first mark: what lies at 288 stays, the first event
  // after it (the note-off at 378) moves to 288, the note-on at 384 goes,
  // and its note-off keeps its distance (84) from the stretch's end.
  EXPECT_EQ(r.events(1), (Lines{"0 Bend 0", "0 On 60 127", "90 Off 60", "96 On 62 127", "186 Off 62",
                                "192 On 64 127", "282 Off 64", "288 " + cue, "288 On 65 127", "288 Off 65",
                                "372 Off 67", "384 End"}));

  // Track 2 gets a cue point before its event at 288; the notes in the
  // stretch go, its own mark at 480 stays at the cut point, and the note at
  // 480 follows the cut at distance 0.
  EXPECT_EQ(r.events(2), (Lines{"0 Bend 0 ch1", "0 On 48 127 ch1", "40 Off 48 ch1", "192 On 50 127 ch1",
                                "282 Off 50 ch1", "288 " + cue, "288 " + cue, "288 On 55 127 ch1",
                                "378 Off 55 ch1", "384 End"}));
}

}  // namespace
