// Damaged chunks and tables: the passes must stay inside every buffer and
// leave each chunk's length within its block. Run under the sanitizers.
#include "song/song_passes.h"

#include "pass_fixture.h"

using namespace kelvo::internal;

namespace {

// A small repeatable generator: with a fixed seed a failing round can be run again. The state
// wraps modulo 2^32. The low bits of such a generator repeat after short periods, so below drops
// eight of them before reducing to 0..n-1; n must be positive.
struct Lcg {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u; }
  int32_t below(int32_t n) { return static_cast<int32_t>((next() >> 8) % static_cast<uint32_t>(n)); }
};

class DamagedInputTest : public PassTest {};

TEST_F(DamagedInputTest, RandomChunksAndRecordsStayInBounds) {
  Lcg rng{12345};
  for (int round = 0; round < 300; ++round) {
    int tracks = 1 + rng.below(4);
    // Index 0 is the conductor, followed by one chunk for each track, hence tracks + 1 chunks.
    std::vector<TrackBuffer> mtrk;
    std::vector<int32_t> size;
    for (int k = 0; k <= tracks; ++k) {
      ByteList ev;
      int n = rng.below(60);
      for (int i = 0; i < n; ++i) {
        // Mostly plausible events, some raw noise.
        switch (rng.below(6)) {
          // Deltas of 128 and more have the continuation bit set, so the status byte behind them
          // is read as part of the delta and the event falls apart.
          case 0: ev.insert(ev.end(), {static_cast<uint8_t>(rng.below(200)), 0x90, 0x3C, static_cast<uint8_t>(rng.below(2) * 0x64)}); break;
          case 1: ev.insert(ev.end(), {static_cast<uint8_t>(rng.below(100)), 0xB0, static_cast<uint8_t>(rng.below(128)), 0x10}); break;
          case 2: ev.insert(ev.end(), {0x00, 0xFF, 0x07, 0x03, 0x5B, 0x40, 0x5D}); break;
          case 3: ev.insert(ev.end(), {static_cast<uint8_t>(rng.below(128)), static_cast<uint8_t>(rng.below(128)), 0x10}); break;
          default: ev.push_back(static_cast<uint8_t>(rng.next() >> 24)); break;
        }
      }
      if (rng.below(3)) ev.insert(ev.end(), kEnd.begin(), kEnd.end());
      TrackBuffer b = chunk(ev, rng.below(40));
      // This makes the length at least 0x40000000, while size below still records the real number
      // of bytes.
      if (rng.below(10) == 0) b.data[4] = 0x40;  // length far past the block
      mtrk.push_back(b);
      size.push_back(8 + static_cast<int32_t>(ev.size()));
    }
    SyncTable sync;
    TempoTable tempo;
    MarkerTable markers;
    table(sync, 100);
    table(tempo, 100);
    table(markers, 60);
    int records = rng.below(30);
    for (int i = 0; i < records; ++i) {
      // One record in eight names a track that does not exist.
      int32_t track = rng.below(8) == 0 ? 80 + rng.below(200) : rng.below(tracks + 1);
      int32_t time = rng.below(2000);
      if (rng.below(2)) {
        // The complement yields negative values from -1 down to -(tracks + 2), one step beyond the
        // existing chunks.
        append_record(ctx, sync, SyncRecord{~rng.below(tracks + 2), time, track, -1, 1 + rng.below(3)});
      } else {
        append_record(ctx, sync, SyncRecord{rng.below(80), time, track, rng.below(300), 1 + rng.below(3)});
      }
      append_record(ctx, tempo, TempoRecord{rng.below(70000) - 35000, time, rng.below(6) - 1, track, 1});
      append_record(ctx, markers, MarkerRecord{time, track, static_cast<uint8_t>(rng.below(4))});
    }
    if (sync.count) synchronise_tracks(ctx, mtrk.data(), tracks, sync, size.data());
    if (tempo.count) merge_tempo(ctx, mtrk[0], tempo, sync, static_cast<uint8_t>(rng.below(2)));
    if (markers.count) remove_marked_regions(ctx, mtrk.data(), tracks, markers, sync);
    for (const TrackBuffer& b : mtrk) {
      uint32_t len = (uint32_t(b.data[4]) << 24) | (uint32_t(b.data[5]) << 16) | (uint32_t(b.data[6]) << 8) | b.data[7];
      // A chunk that still carries the planted length is exempt; for the others the sum is made in
      // 64 bits so that it cannot wrap.
      if (len <= 0x3FFFFFFF) {
        EXPECT_LE(8 + static_cast<int64_t>(len), b.capacity) << "round " << round;
      }
    }
    // Releases the current buffers, which a pass may have replaced while growing them.
    for (TrackBuffer& b : mtrk) tracked_free(ctx, b.data, "MTrk[i]");
    free_table(ctx, sync);
    free_table(ctx, tempo);
    free_table(ctx, markers);
  }
}

}  // namespace
