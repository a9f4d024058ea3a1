// The frame of a track: channel classification, set-up events, the end of
// the chunk, and how the dispatch loop treats unassigned bytes and the end
// of a track's data.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "track_harness.h"

using namespace kelvo::internal;

namespace {

using Events = std::vector<std::string>;

TEST(ChannelClassification, TextsChannelsAndSkippedTracks) {
  struct Case {
    uint8_t channel_byte;
    uint8_t fm_tracks;
    const char* text;
    const char* first_event;  // with -i0; null for a skipped track
  } cases[] = {
      {0, 0, "FM   ch 01 skipped......done.\n", nullptr},
      {3, 0, "FM   ch 04 skipped......done.\n", nullptr},
      {3, 1, "OPM  ch 04 converting...done.\n", "0 CC 101 0 ch3"},
      {7, 1, "OPM  ch 08 converting...done.\n", "0 CC 101 0 ch7"},
      {8, 0, "ADPCMch 01 skipped......done.\n", nullptr},
      {8, 1, "OPM  ch 09 converting...done.\n", "0 CC 101 0 ch8"},
      {9, 0, "MIDI ch 01 converting...done.\n", "7 CC 121 0"},
      {9, 1, "MIDI ch 01 converting...done.\n", "7 CC 121 0"},
      {24, 0, "MIDI ch 16 converting...done.\n", "7 CC 121 0 ch15"},
      {25, 0, "ADPCMch 02 skipped......done.\n", nullptr},
      {25, 1, "ADPCMch 02 skipped......done.\n", nullptr},
      {255, 0, "ADPCMch 232 skipped......done.\n", nullptr},
  };
  for (const Case& c : cases) {
    TrackInputs in;
    in.fm_tracks = c.fm_tracks;
    in.reset_interval = 0;
    in.start_offset = 7;
    // The track's own commands never run on a skipped track.
    TrackRun r = run_track(c.channel_byte, {kMarkA}, in);
    SCOPED_TRACE(c.text);
    ASSERT_EQ(r.status, 0);
    if (c.first_event) {
      EXPECT_EQ(r.messages, std::string(c.text).insert(std::string(c.text).size() - 6, "[85]"));
      ASSERT_FALSE(r.events.empty());
      EXPECT_EQ(r.events[0], c.first_event);
    } else {
      EXPECT_EQ(r.messages, c.text);
      EXPECT_EQ(r.events, Events{"7 End"});
    }
  }
}

TEST(TrackFrame, SkippedTrackIsOnlyTheStartOffsetAndEndOfTrack) {
  TrackInputs in;
  in.start_offset = 200;
  ZmdBuilder b;
  b.track(3, cat({note(60, 48, 40), {kMarkA}}));
  TrackHarness h(b);
  TrackRun r = h.run(0, in);
  EXPECT_EQ(r.chunk, (Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 5, 0x81, 0x48, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(r.chunk_size, 13);
  EXPECT_EQ(r.read_pos, h.track_offset(0));
}

TEST(TrackFrame, EmptyMidiTrackIsTheStartOffsetAndEndOfTrack) {
  TrackInputs in;
  in.start_offset = 30;
  TrackRun r = run_track(9, {}, in);
  EXPECT_EQ(r.chunk, (Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x1E, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(r.loop_start_time, 0);
  EXPECT_EQ(r.loop_end_time, 0);
}

TEST(TrackFrame, FmTrackSetsBendSensitivityWithAndWithoutRunningStatus) {
  struct Case {
    int32_t running_status_mode;
    Bytes body;
  } cases[] = {
      {1, {0x00, 0xB2, 0x65, 0x00, 0x00, 0x64, 0x00, 0x00, 0x06, 0x0C, 0x0A, 0xFF, 0x2F, 0x00}},
      {0, {0x00, 0xB2, 0x65, 0x00, 0x00, 0xB2, 0x64, 0x00, 0x00, 0xB2, 0x06, 0x0C, 0x0A, 0xFF, 0x2F, 0x00}},
  };
  for (const Case& c : cases) {
    TrackInputs in;
    in.fm_tracks = 1;
    in.start_offset = 10;  // the set-up events carry delta 0; the offset waits
    in.running_status_mode = c.running_status_mode;
    TrackRun r = run_track(2, {}, in);
    EXPECT_EQ(Bytes(r.chunk.begin() + 8, r.chunk.end()), c.body) << c.running_status_mode;
  }
}

TEST(TrackFrame, TrackNameMetaEventCarriesTheStartOffset) {
  TrackInputs in;
  in.start_offset = 10;
  in.track_name = "Piano";
  TrackRun r = run_track(9, {}, in);
  EXPECT_EQ(Bytes(r.chunk.begin() + 8, r.chunk.end()),
            (Bytes{0x0A, 0xFF, 0x03, 0x05, 'P', 'i', 'a', 'n', 'o', 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(TrackFrame, LongTrackNameHasAMultiByteLength) {
  TrackInputs in;
  const std::string name(200, 'x');
  in.track_name = name.c_str();
  TrackRun r = run_track(9, {}, in);
  EXPECT_EQ(r.chunk[8], 0x00);
  EXPECT_EQ(r.chunk[9], 0xFF);
  EXPECT_EQ(r.chunk[10], 0x03);
  EXPECT_EQ(r.chunk[11], 0x81);
  EXPECT_EQ(r.chunk[12], 0x48);
  EXPECT_EQ(r.chunk_size, 8 + 5 + 200 + 4);
}

TEST(ChannelInitialisation, SentOncePerChannelAndLaterTracksWaitAsLong) {
  ZmdBuilder b;
  b.track(9, {}).track(9, {}).track(10, {});
  TrackHarness h(b);
  TrackInputs in;
  in.reset_interval = 5;
  in.start_offset = 10;

  TrackRun first = h.run(0, in);
  ASSERT_EQ(first.events.size(), 20u);
  EXPECT_EQ(first.events[0], "15 CC 121 0");
  EXPECT_EQ(first.events[1], "20 CC 125 0");
  EXPECT_EQ(first.events[18], "105 Bend 0");
  EXPECT_EQ(first.events[19], "105 End");
  EXPECT_TRUE(h.ctx().midi.channel_reset_sent[0]);

  // Same channel: no sequence, but the same 19 x 5 clocks of waiting.
  EXPECT_EQ(h.run(1, in).events, Events{"105 End"});

  TrackRun other = h.run(2, in);
  ASSERT_EQ(other.events.size(), 20u);
  EXPECT_EQ(other.events[0], "15 CC 121 0 ch1");
}

TEST(ChannelInitialisation, WithoutTheSwitchNothingIsSentOrWaited) {
  TrackRun r = run_track(9, {});
  EXPECT_EQ(r.events, Events{"0 End"});
}

TEST(DispatchLoop, UnassignedBytesAreNotedAndTakeNoArguments) {
  ZmdBuilder b;
  b.track(9, {0x81, 0x85, 0x9D, 0xC6, 0xD4, 0xDC, 0xE7, 0xF2, 0xFB});
  TrackHarness h(b);
  TrackRun r = h.run(0);
  EXPECT_EQ(r.messages, "MIDI ch 01 converting...[81][85][9d][c6][d4][dc][e7][f2][fb]done.\n");
  EXPECT_EQ(r.read_pos, h.track_offset(0) + 9);  // stopped at the end mark
  EXPECT_EQ(r.events, Events{"0 End"});
}

TEST(DispatchLoop, StopsAtTheNextTracksStartWithoutAnEndMark) {
  ZmdBuilder b;
  b.raw_track(9, {kMarkA, kMarkB}).track(9, {kMarkX});
  TrackHarness h(b);
  TrackRun r = h.run(0);
  EXPECT_EQ(r.messages, "MIDI ch 01 converting...[85][86]done.\n");
  EXPECT_EQ(r.read_pos, h.track_offset(1));
}

TEST(DispatchLoop, StopsAtTheEndOfTheFile) {
  // The last track lacks its end mark and its last command its arguments:
  // the guard bytes after the file end it, with a warning where it stops.
  ZmdBuilder b;
  b.raw_track(9, {kMarkA, 0xFE, 0x3C});
  TrackHarness h(b);
  TrackRun r = h.run(0);
  EXPECT_EQ(r.status, 0);
  char truncated[256];
  std::snprintf(truncated, sizeof truncated, msg::kTrackTruncated, 1);
  EXPECT_EQ(r.messages, std::string("MIDI ch 01 converting...[85]") + truncated + "done.\n");
}

TEST(DispatchLoop, FineAtTheEndOfTheFileIsAProperEnd) {
  // After d.c. the [fine] ends the last track, whose end lies past the file:
  // no warning, though no end mark follows.
  ZmdBuilder b;
  b.raw_track(9, {kMarkA, 0xC0, 0x08, 0xC0, 0x03});
  TrackHarness h(b);
  TrackRun r = h.run(0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.messages.find("Warning"), std::string::npos) << r.messages;
}

}  // namespace
