#include "song/song_passes.h"

#include "pass_fixture.h"

using namespace kelvo::internal;

namespace {

SyncRecord send_from(int32_t track, int32_t time, int32_t to, int32_t seq = 1) {
  return SyncRecord{~track, time, to, -1, seq};
}
SyncRecord wait_at(int32_t track, int32_t time, int32_t pos, int32_t pending, int32_t seq = 1) {
  return SyncRecord{pos, time, track, pending, seq};
}

class SyncTest : public PassTest {
 protected:
  // Chunks for `tracks` ZMD tracks; every one plays a program change, then
  // (at offset 11) a note whose delta time is given.
  void make_tracks(int tracks, std::vector<int> next_delta) {
    mtrk.push_back(chunk(kEnd));
    for (int t = 0; t < tracks; ++t) {
      ByteList ev = {0x00, 0xC0, 0x01, static_cast<uint8_t>(next_delta[t]), 0x90, 0x3C, 0x64,
                     0x10, 0x3C, 0x00};
      ev.insert(ev.end(), kEnd.begin(), kEnd.end());
      mtrk.push_back(chunk(ev));
      size.push_back(0);
    }
    size.insert(size.begin(), 0);
    for (size_t k = 0; k < mtrk.size(); ++k) size[k] = 8 + static_cast<int32_t>(events_of(mtrk[k]).size());
  }
  void run(std::initializer_list<SyncRecord> rows) {
    table(sync, 100);
    for (const SyncRecord& r : rows) append_record(ctx, sync, r);
    synchronise_tracks(ctx, mtrk.data(), static_cast<int32_t>(mtrk.size()) - 1, sync, size.data());
  }
  int delta_at(int track, int pos) { return mtrk[track + 1].data[pos]; }

  std::vector<TrackBuffer> mtrk;
  std::vector<int32_t> size;
  SyncTable sync;
};

TEST_F(SyncTest, WaitEndsWhenTheSignalArrives) {
  make_tracks(2, {0, 30});
  run({send_from(0, 100, 1), wait_at(1, 50, 11, 20)});
  EXPECT_EQ(delta_at(1, 11), 100);  // 20 held back + 50 waited + 30
  EXPECT_EQ(sync.rows[1].release, 100);
  EXPECT_EQ(size[2], 8 + 14);
}

TEST_F(SyncTest, SignalSentBeforeTheWaitLeavesNoTimeOut) {
  make_tracks(2, {0, 30});
  run({send_from(0, 40, 1), wait_at(1, 50, 11, 20)});
  EXPECT_EQ(delta_at(1, 11), 50);
  EXPECT_EQ(sync.rows[1].release, 50);
}

TEST_F(SyncTest, OneSenderReleasesTwoTracks) {
  make_tracks(3, {0, 30, 5});
  run({send_from(0, 40, 1), send_from(0, 200, 2), wait_at(1, 50, 11, 20), wait_at(2, 100, 11, 10)});
  EXPECT_EQ(delta_at(1, 11), 50);
  EXPECT_EQ(sync.rows[2].release, 50);
  EXPECT_EQ(delta_at(2, 11), 115);
  EXPECT_EQ(sync.rows[3].release, 200);
}

TEST_F(SyncTest, GrowingDeltaMovesTheChunkAndLaterWaits) {
  make_tracks(2, {0, 30});
  // A second wait at the note-off (offset 15, delta 10H), never signalled.
  run({send_from(0, 200, 1), wait_at(1, 50, 11, 20), wait_at(1, 300, 15, 6)});
  ByteList want = join({{0x00, 0xC0, 0x01, 0x81, 0x48, 0x90, 0x3C, 0x64, 0x16, 0x3C, 0x00}, kEnd});
  EXPECT_EQ(events_of(mtrk[2]), want);  // 200 = 81 48; 16H = 6 + 10H
  EXPECT_EQ(size[2], 8 + 15);
  EXPECT_EQ(sync.rows[2].pos, 16);
  EXPECT_EQ(sync.rows[1].release, 200);
  EXPECT_EQ(sync.rows[2].release, 150 + 300);
}

// Track 0 signals track 2 at 10 and track 1 at 20; track 1 waits at 15. The
// queue keeps bringing the blocked track to the front; it is rebuilt and
// the wait lasts until 20.
TEST_F(SyncTest, BlockedFrontIsRebuiltInsteadOfFailing) {
  make_tracks(3, {0, 30, 0});
  run({send_from(0, 10, 2), send_from(0, 20, 1), wait_at(1, 15, 11, 4)});
  EXPECT_EQ(delta_at(1, 11), 4 + 5 + 30);
  EXPECT_EQ(sync.rows[2].release, 20);
  EXPECT_EQ(messages(), "");
}

TEST_F(SyncTest, LateSignalNeverGivesNegativeWaitingTime) {
  make_tracks(3, {0, 30, 0});
  run({send_from(0, 10, 2), send_from(0, 12, 1), wait_at(1, 15, 11, 4)});
  EXPECT_EQ(delta_at(1, 11), 4 + 30);
  EXPECT_EQ(sync.rows[2].release, 15);
}

TEST_F(SyncTest, WaitsNobodySignalsGoOnAsIfNotWaiting) {
  make_tracks(2, {30, 40});
  run({wait_at(0, 50, 11, 20), wait_at(1, 70, 11, 7)});
  EXPECT_EQ(delta_at(0, 11), 50);
  EXPECT_EQ(delta_at(1, 11), 47);
  EXPECT_EQ(sync.rows[0].release, 50);
  EXPECT_EQ(sync.rows[1].release, 70);
  EXPECT_EQ(messages(), "");
}

TEST_F(SyncTest, SendToAMissingTrackSignalsNobody) {
  make_tracks(2, {0, 30});
  run({send_from(0, 10, 85), send_from(0, 100, 1), wait_at(1, 50, 11, 20), wait_at(1, 60, 400, 3)});
  EXPECT_EQ(delta_at(1, 11), 100);
  EXPECT_EQ(sync.rows[3].release, 110);  // a wait at a position outside the chunk only gets its time
  EXPECT_EQ(size[2], 8 + 14);
}

// The same track's waits in two groups (another track's record between
// them) are rewritten in place, one at a time.
TEST_F(SyncTest, WaitsOfOneTrackInTwoGroups) {
  make_tracks(2, {0, 100});
  run({wait_at(1, 50, 11, 20), send_from(0, 100, 1), wait_at(1, 60, 15, 1)});
  // First wait: 20 + 50 + 100 = 170 (81 2A), one byte longer. Only waits of
  // the same group move with the bytes, so the second group's wait now
  // points at the note-on's last byte, and that byte takes its pending time.
  ByteList ev = events_of(mtrk[2]);
  EXPECT_EQ(ev[3], 0x81);
  EXPECT_EQ(ev[4], 0x2A);
  EXPECT_EQ(ev[7], 0x65);
  EXPECT_EQ(sync.rows[0].release, 100);
  EXPECT_EQ(sync.rows[2].pos, 15);
  EXPECT_EQ(sync.rows[2].release, 60);
  EXPECT_EQ(size[2], 8 + 15);
}

TEST_F(SyncTest, ManyWaitsMatchOneAtATimeRewriting) {
  // Same song twice: once as one group (edits collected), once split by a
  // foreign record in front that forces rewriting in place.
  auto song = [&](bool split) {
    mtrk.clear();
    size.clear();
    mtrk.push_back(chunk(kEnd));
    ByteList ev;
    std::vector<SyncRecord> rows;
    if (split) rows.push_back(wait_at(5, 0, 0, 0));
    for (int i = 0; i < 50; ++i) {
      rows.push_back(send_from(0, 300 * i + 200, 1));
    }
    for (int i = 0; i < 50; ++i) {
      rows.push_back(wait_at(1, 100 * i, 8 + static_cast<int32_t>(ev.size()), 3));
      ev.insert(ev.end(), {0x0A, 0x90, 0x3C, 0x64, 0x50, 0x3C, 0x00});
    }
    ev.insert(ev.end(), kEnd.begin(), kEnd.end());
    mtrk.push_back(chunk(kEnd));
    mtrk.push_back(chunk(ev));
    size = {0, 12, 8 + static_cast<int32_t>(ev.size())};
    SyncTable t;
    alloc_table(ctx, t, 100);
    for (const SyncRecord& r : rows) append_record(ctx, t, r);
    synchronise_tracks(ctx, mtrk.data(), 2, t, size.data());
    std::vector<int32_t> releases;
    for (int32_t i = 0; i < t.count; ++i) releases.push_back(t.rows[i].release);
    if (split) releases.erase(releases.begin());
    return std::make_pair(events_of(mtrk[2]), releases);
  };
  auto collected = song(false);
  auto in_place = song(true);
  EXPECT_EQ(collected, in_place);
  EXPECT_GT(collected.first.size(), 50u * 7 + 4);
}

}  // namespace
