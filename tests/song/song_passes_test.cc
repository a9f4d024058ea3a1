// The three passes in the driver's order on one small song: track 1 waits
// for track 0, a tempo change follows the wait, and a mark pair cuts a
// stretch that lies behind both.
#include "song/song_passes.h"

#include "pass_fixture.h"

using namespace kelvo::internal;

namespace {

class SongPassesTest : public PassTest {};

TEST_F(SongPassesTest, TempoAfterAWaitAndACutAfterBoth) {
  const ByteList cue = {0xFF, 0x07, 0x03, 0x5B, 0x40, 0x5D};
  std::vector<TrackBuffer> mtrk = {
      chunk(join({{0x00, 0xFF, 0x03, 0x01, 0x41}, kEnd})),
      // Track 0: a note from 0 to 384, its "[@]" mark at 336; it signals track 1 at 192.
      chunk(join({{0x00, 0x90, 0x3C, 0x64, 0x82, 0x50}, cue, {0x30, 0x90, 0x3C, 0x00}, kEnd})),
      // Track 1: a note from 0 to 96, a wait at 96, a note to 144 + its wait,
      // its "[@]" mark at 144 (after the wait, so 240).
      chunk(join({{0x00, 0x90, 0x40, 0x64, 0x60, 0x40, 0x00, 0x00, 0x90, 0x43, 0x64, 0x30}, cue,
                  {0x30, 0x90, 0x43, 0x00}, kEnd})),
  };
  std::vector<int32_t> size;
  for (const TrackBuffer& b : mtrk) size.push_back(8 + static_cast<int32_t>(events_of(b).size()));
  SyncTable sync;
  TempoTable tempo;
  MarkerTable markers;
  table(sync, 100);
  table(tempo, 100);
  table(markers, 60);
  append_record(ctx, sync, SyncRecord{~0, 192, 1, -1, 1});
  append_record(ctx, sync, SyncRecord{15, 96, 1, 0, 1});
  append_record(ctx, tempo, TempoRecord{120, 0, 0, 0, 1});
  append_record(ctx, tempo, TempoRecord{150, 96, 0, 1, 2});  // read after the wait
  append_record(ctx, markers, MarkerRecord{336, 0, 2});
  append_record(ctx, markers, MarkerRecord{144, 1, 2});

  synchronise_tracks(ctx, mtrk.data(), 2, sync, size.data());
  EXPECT_EQ(lines(mtrk[2]), (std::vector<std::string>{"0 On 64 100", "96 Off 64", "192 On 67 100",
                                                      "240 Meta 07 5B405D", "288 Off 67", "288 End"}));
  merge_tempo(ctx, mtrk[0], tempo, sync, 0);
  EXPECT_EQ(lines(mtrk[0]), (std::vector<std::string>{"0 Meta 03 41", "0 Meta 51 07A120",
                                                      "192 Meta 51 061A80", "192 End"}));
  remove_marked_regions(ctx, mtrk.data(), 2, markers, sync);
  // The stretch 240..336 goes: the conductor ends before it, track 0's mark
  // moves to 240 and its note-off keeps its distance from 336.
  EXPECT_EQ(lines(mtrk[0]).back(), "192 End");
  EXPECT_EQ(lines(mtrk[1]), (std::vector<std::string>{"0 On 60 100", "240 Meta 07 5B405D", "288 Off 60",
                                                      "288 End"}));
  EXPECT_EQ(lines(mtrk[2]), (std::vector<std::string>{"0 On 64 100", "96 Off 64", "192 On 67 100",
                                                      "240 Meta 07 5B405D", "240 Off 67", "240 End"}));
  EXPECT_EQ(messages(), "");
}

}  // namespace
