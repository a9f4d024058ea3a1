/*
 * Checks the removal of marked stretches at two levels. The CutTest cases run cut_chunk on one
 * chunk and compare the resulting bytes, which pins deltas, running status and the inserted cue
 * point. The MarkTest cases build a small song, pass marker and wait records to
 * remove_marked_regions and compare readable event lines, which shows how marks are paired and
 * which tracks each stretch affects. Times are absolute clocks, and whatever lies behind a stretch
 * moves forward by its length.
 */
#include "song/song_passes.h"

#include "base/messages.h"
#include "pass_fixture.h"
#include "song/chunk_cut.h"

using namespace kelvo::internal;

namespace {

// A cue point meta event with the three characters [@], without its delta time; each use puts the
// delta byte in front.
const ByteList kCue = {0xFF, 0x07, 0x03, 0x5B, 0x40, 0x5D};

struct CutCase {
  const char* name;
  // True when the chunk being cut is the one that holds the mark. Events exactly at the start then
  // stay in place and no cue point is added.
  bool own;
  // Start and end of the stretch in clocks. A note starting exactly at the end is still removed,
  // as the first case shows with the note at 288, except when both are equal and nothing is
  // removed.
  int64_t s, e;
  ByteList in, want;
};

class CutTest : public PassTest {};

TEST_F(CutTest, WorkedExamples) {
  // In the first case the controller goes to 5A at 96 and 3C at 192, and only 3C is kept, moved to
  // 96. The note-on at 288 goes, but its off at 384 stays and lands at 384 - 192 = 192. A note
  // that starts and ends inside the stretch disappears with its off, as 3C does in the fifth case,
  // while the off of a note already sounding is kept at the cut.
  std::vector<CutCase> cases = {
      {"other track: cue at the cut, the sounding note keeps its off, last controller value",
       false, 96, 288,
       join({{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xB0, 0x07, 0x5A, 0x60, 0xB0, 0x07,
              0x3C, 0x60, 0x90, 0x3E, 0x64, 0x60, 0x80, 0x3E, 0x40}, kEnd}),
       join({{0x00, 0x90, 0x3C, 0x64, 0x60}, kCue, {0x00, 0x80, 0x3C, 0x40, 0x00, 0xB0, 0x07, 0x3C, 0x60,
             0x80, 0x3E, 0x40}, kEnd})},
      {"own track: events at the mark stay, the first event after it moves there", true, 96, 288,
       join({{0x00, 0x90, 0x3C, 0x64, 0x60}, kCue, {0x00, 0x80, 0x3C, 0x40, 0x00, 0xB0, 0x07, 0x5A, 0x60,
             0xB0, 0x07, 0x3C, 0x60, 0x90, 0x3E, 0x64, 0x60, 0x80, 0x3E, 0x40}, kEnd}),
       join({{0x00, 0x90, 0x3C, 0x64, 0x60}, kCue, {0x00, 0x80, 0x3C, 0x40, 0x00, 0xB0, 0x07, 0x5A, 0x00,
             0xB0, 0x07, 0x3C, 0x60, 0x80, 0x3E, 0x40}, kEnd})},
      {"no event at the cut: no cue point", false, 96, 288,
       join({{0x00, 0x90, 0x3C, 0x64, 0x50, 0x80, 0x3C, 0x40, 0x20, 0xB0, 0x07, 0x5A, 0x60, 0x90, 0x3E,
              0x64, 0x7F, 0x80, 0x3E, 0x40}, kEnd}),
       join({{0x00, 0x90, 0x3C, 0x64, 0x50, 0x80, 0x3C, 0x40, 0x10, 0xB0, 0x07, 0x5A, 0x2F, 0x80, 0x3E,
              0x40}, kEnd})},
      {"running status comes back behind the cue point", false, 96, 200,
       join({{0x00, 0x90, 0x3C, 0x64, 0x60, 0x3E, 0x64, 0x60, 0x40, 0x64, 0x60, 0x80, 0x3C, 0x40}, kEnd}),
       join({{0x00, 0x90, 0x3C, 0x64, 0x60}, kCue, {0x58, 0x80, 0x3C, 0x40}, kEnd})},
      {"a kept event after a removed one gets its status", false, 0, 100,
       join({{0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00, 0x10, 0xB0, 0x07, 0x10, 0x10, 0x07, 0x20, 0x10, 0x0A,
              0x30, 0x50, 0x0A, 0x40}, kEnd}),
       join({{0x00}, kCue, {0x00, 0xB0, 0x07, 0x20, 0x00, 0x0A, 0x30, 0x2C, 0x0A, 0x40}, kEnd})},
      {"start and end equal: only a cue point", false, 96, 96,
       join({{0x60, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00}, kEnd}),
       join({{0x60}, kCue, {0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00}, kEnd})},
      {"cut from 0 in another track: the cue point opens the chunk, the first event is cut", false, 0, 96,
       join({{0x10, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40}, kEnd}),
       join({{0x00}, kCue, {0x10, 0x80, 0x3C, 0x40}, kEnd})},
      {"cut from 0 to 0 in another track: the first event keeps its delta", false, 0, 0,
       join({{0x10, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00}, kEnd}),
       join({{0x00}, kCue, {0x10, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00}, kEnd})},
      {"only End of Track, even late", false, 0, 100, {0x30, 0xFF, 0x2F, 0x00}, {0x30, 0xFF, 0x2F, 0x00}},
      {"track ends before the cut", false, 96, 288,
       join({{0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00}, kEnd}),
       join({{0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00}, kEnd})},
      {"everything after the cut: End of Track ends at the cut point", false, 96, 2147483647,
       join({{0x00, 0x90, 0x3C, 0x64, 0x70, 0xC0, 0x05, 0x10, 0x90, 0x3C, 0x00, 0x40, 0x90, 0x3E, 0x64,
              0x40, 0x3E, 0x00}, {0x10, 0xFF, 0x2F, 0x00}}),
       join({{0x00, 0x90, 0x3C, 0x64, 0x60, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x00}, kEnd})},
      {"first event after the mark inside the stretch: moved to the mark", true, 96, 150,
       join({{0x00, 0x90, 0x3C, 0x64, 0x81, 0x00, 0xB0, 0x07, 0x10, 0x10, 0x07, 0x11}, kEnd}),
       join({{0x00, 0x90, 0x3C, 0x64, 0x60, 0xB0, 0x07, 0x10, 0x00, 0x07, 0x11}, kEnd})},
      {"first event after the mark beyond the stretch: it and all behind it move", true, 96, 100,
       join({{0x00, 0x90, 0x3C, 0x64, 0x81, 0x00, 0xB0, 0x07, 0x10, 0x10, 0x07, 0x11}, kEnd}),
       join({{0x00, 0x90, 0x3C, 0x64, 0x7C, 0xB0, 0x07, 0x10, 0x10, 0x07, 0x11}, kEnd})},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrackBuffer b = chunk(c.in, 64);
    // The chunk gets 64 as the second argument, unlike in the growth test below, so these cases
    // concentrate on the bytes.
    cut_chunk(ctx, b, c.s, c.e, c.own);
    EXPECT_EQ(events_of(b), c.want);
  }
  EXPECT_EQ(messages(), "");
}

TEST_F(CutTest, GrowsTheBufferWhenTheCueDoesNotFit) {
  // The events take 8 bytes; the cue point and its delta add 7, which makes the 15 expected below
  // besides the 8 header bytes.
  TrackBuffer b = chunk(join({{0x60, 0x90, 0x3C, 0x64}, kEnd}));
  cut_chunk(ctx, b, 96, 96, false);
  EXPECT_EQ(events_of(b), join({{0x60}, kCue, {0x00, 0x90, 0x3C, 0x64}, kEnd}));
  EXPECT_GE(b.capacity, 8 + 15);
}

TEST_F(CutTest, OddBytesAreReportedAndNeverReadPastTheChunk) {
  // A data byte with no status before the cut, an F4 inside it.
  TrackBuffer b = chunk(join({{0x00, 0x3C, 0x10, 0xB0, 0x07, 0x10, 0x70, 0xF4, 0x10, 0xB0, 0x07, 0x20}, kEnd}));
  cut_chunk(ctx, b, 96, 200, false);
  EXPECT_EQ(messages(), "[@3C]err\nF?(f4): error!\n");
  // The F4 is the first event behind the cut start: it stays, moved there.
  EXPECT_EQ(events_of(b), join({{0x00, 0x3C, 0x10, 0xB0, 0x07, 0x10, 0x50, 0xF4, 0x00, 0xB0, 0x07, 0x20}, kEnd}));

  // A meta event whose length runs off the chunk: left as it is.
  ByteList broken = {0x00, 0x90, 0x3C, 0x64, 0x60, 0xFF, 0x01, 0x40, 0x41};
  TrackBuffer c = chunk(broken);
  cut_chunk(ctx, c, 96, 200, false);
  EXPECT_EQ(events_of(c), broken);
}

class MarkTest : public PassTest {
 protected:
  // Conductor (End of Track at 480) and three tracks, each a note every 96
  // clocks from 0 to 480, 48 clocks long.
  void make_song() {
    mtrk.clear();
    // The delta 83 60 is 3 * 128 + 96 = 480. The tracks end later, at 480 + 48 = 528, so the tests
    // can tell the conductor's end from theirs.
    mtrk.push_back(chunk(join({{0x00, 0xFF, 0x03, 0x01, 0x41}, {0x83, 0x60, 0xFF, 0x2F, 0x00}}), 64));
    for (int t = 0; t < 3; ++t) {
      ByteList ev;
      for (int i = 0; i < 6; ++i) {
        // Every note has its own number, so a line in the results shows which original note it
        // came from.
        ev.insert(ev.end(), {static_cast<uint8_t>(i ? 0x30 : 0x00), 0x90, static_cast<uint8_t>(60 + i), 0x64,
                             0x30, 0x80, static_cast<uint8_t>(60 + i), 0x40});
      }
      ev.insert(ev.end(), kEnd.begin(), kEnd.end());
      mtrk.push_back(chunk(ev, 64));
    }
  }
  void run(std::initializer_list<MarkerRecord> marks, std::initializer_list<SyncRecord> waits = {}) {
    table(markers, 60);
    table(sync, 100);
    for (const MarkerRecord& m : marks) append_record(ctx, markers, m);
    for (const SyncRecord& w : waits) append_record(ctx, sync, w);
    // Record track n is chunk n + 1, because mtrk[0] is the conductor and is not counted in the 3.
    remove_marked_regions(ctx, mtrk.data(), 3, markers, sync);
  }
  std::vector<TrackBuffer> mtrk;
  MarkerTable markers;
  SyncTable sync;
};

TEST_F(MarkTest, PairCutsEveryTrackAndTheConductor) {
  make_song();
  // Flag 2 is a "[@]" mark. The records are given in reverse order on purpose; the earlier time
  // must become the start. Removing 192 clocks takes the tracks from 528 to 336 and the conductor
  // from 480 to 288.
  run({MarkerRecord{288, 1, 2}, MarkerRecord{96, 0, 2}});
  // Track 0 holds the first mark (as sorted): its events at 96 stay and its
  // next event (the off at 144) moves to 96. Tracks 1 and 2 get a cue point
  // at 96. In both, the note from 288 loses its start in the cut; its off
  // (at 336) keeps its distance from 288.
  std::vector<std::string> own = {"0 On 60 100", "48 Off8 60 64", "96 On 61 100", "96 Off8 61 64",
                                  "144 Off8 63 64", "192 On 64 100", "240 Off8 64 64", "288 On 65 100",
                                  "336 Off8 65 64", "336 End"};
  EXPECT_EQ(lines(mtrk[1]), own);
  EXPECT_EQ(lines(mtrk[2]), (std::vector<std::string>{"0 On 60 100", "48 Off8 60 64", "96 Meta 07 5B405D",
                                                      "144 Off8 63 64", "192 On 64 100", "240 Off8 64 64",
                                                      "288 On 65 100", "336 Off8 65 64", "336 End"}));
  EXPECT_EQ(lines(mtrk[0]), (std::vector<std::string>{"0 Meta 03 41", "288 End"}));
  // Marks that have been used lose their flag, so they cannot start another stretch.
  EXPECT_EQ(markers.rows[0].flags, 0);
  EXPECT_EQ(markers.rows[1].flags, 0);
  EXPECT_EQ(messages(), "");
}

TEST_F(MarkTest, LonePairMarkEndsEveryTrackAtIt) {
  make_song();
  // The mark is in track 1 at 100; with its wait of 20 at 50 it stands at 120.
  run({MarkerRecord{100, 1, 2}}, {SyncRecord{11, 50, 1, 70, 1}});
  EXPECT_EQ(messages(), msg::kMarkUnpaired);
  EXPECT_EQ(lines(mtrk[1]), (std::vector<std::string>{"0 On 60 100", "48 Off8 60 64", "96 On 61 100",
                                                      "120 Off8 61 64", "120 End"}));
  EXPECT_EQ(lines(mtrk[0]), (std::vector<std::string>{"0 Meta 03 41", "120 End"}));
}

TEST_F(MarkTest, BangStretchCutsOnlyItsTrack) {
  make_song();
  // Flag 1 is a "[!]" mark, which reaches to the next mark of the same track. The marks at 288 and
  // 400 have no later mark in their tracks and cut nothing, so the other tracks and the conductor
  // keep their ends.
  run({MarkerRecord{96, 2, 1}, MarkerRecord{288, 2, 1}, MarkerRecord{400, 0, 1}});
  EXPECT_EQ(lines(mtrk[3]), (std::vector<std::string>{"0 On 60 100", "48 Off8 60 64", "96 On 61 100",
                                                      "96 Off8 61 64", "144 Off8 63 64", "192 On 64 100",
                                                      "240 Off8 64 64", "288 On 65 100", "336 Off8 65 64",
                                                      "336 End"}));
  EXPECT_EQ(lines(mtrk[2]).back(), "528 End");
  EXPECT_EQ(lines(mtrk[1]).back(), "528 End");
  EXPECT_EQ(lines(mtrk[0]).back(), "480 End");
}

TEST_F(MarkTest, LaterPairsStayAndBangInsidePairStartsAtItsStart) {
  make_song();
  // "[@]" 96..288 from track 0; a "[!]" of track 2 at 192 (inside) runs to
  // track 2's next mark at 384, which now stands at 192: after the pair's cut
  // the "[!]" stretch starts at 96 and ends at 192. The third and fourth
  // "[@]" stay.
  run({MarkerRecord{96, 0, 2}, MarkerRecord{192, 2, 1}, MarkerRecord{288, 1, 2}, MarkerRecord{384, 2, 0},
       MarkerRecord{400, 1, 2}, MarkerRecord{450, 1, 2}});
  // Two cuts shorten this track, 528 - 192 - 96 = 240. The off of note 63 goes from 336 to 144 by
  // the first cut and to 96 by the second. The track at mtrk[2] has only the first cut and ends at
  // 336.
  EXPECT_EQ(lines(mtrk[3]), (std::vector<std::string>{"0 On 60 100", "48 Off8 60 64", "96 Meta 07 5B405D",
                                                      "96 Off8 63 64", "144 Off8 64 64", "192 On 65 100",
                                                      "240 Off8 65 64", "240 End"}));
  EXPECT_EQ(lines(mtrk[2]).back(), "336 End");
  EXPECT_EQ(markers.rows[4].flags, 2);
  EXPECT_EQ(markers.rows[5].flags, 2);
}

}  // namespace
