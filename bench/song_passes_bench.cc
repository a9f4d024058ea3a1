// The song-level passes on a generated song: N tempo records over eight
// tracks, N / 4 synchronised waits (each one delta growing by a byte) and a
// mark pair plus a "[!]" stretch cut from every chunk. Run at N and 2N to
// see that the passes grow about linearly.
//
//   ./build-bench/kelvo_bench --benchmark_filter=SongPasses
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/context.h"
#include "shaping/engine_state.h"
#include "base/track_buffer.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "base/records.h"
#include "program/posix_host.h"
#include "song/song_passes.h"

using namespace kelvo::internal;

namespace {

constexpr int kTracks = 8;

struct Song {
  ~Song() { std::fclose(quiet); }
  FILE* quiet = std::fopen("/dev/null", "w");
  PosixHost host{stdin, stdout, quiet};
  ShapingState shaping;
  ConversionContext ctx{host, shaping};
  std::vector<TrackBuffer> mtrk;
  std::vector<int32_t> size;
  SyncTable sync;
  TempoTable tempo;
  MarkerTable markers;
};

TrackBuffer make_chunk(ConversionContext& ctx, const std::vector<uint8_t>& events, int spare) {
  TrackBuffer b;
  b.capacity = static_cast<int32_t>(8 + events.size()) + spare;
  b.data = static_cast<uint8_t*>(tracked_alloc(ctx, static_cast<size_t>(b.capacity), "MTrk[i]"));
  std::memcpy(b.data, "MTrk", 4);
  set_chunk_length(b.data, static_cast<int32_t>(events.size()));
  std::memcpy(b.data + 8, events.data(), events.size());
  return b;
}

void append(std::vector<uint8_t>& v, std::initializer_list<uint8_t> bytes) { v.insert(v.end(), bytes); }

// Track 0 sends to track 1 every 300 clocks; track 1 waits every 100 clocks
// with a delta of 10 behind each wait, which the 200 clocks of waiting make
// two bytes long. Every track carries notes and controllers every 40
// clocks, and tempo records every 40 * kTracks clocks.
void make_song(Song& s, int records) {
  mem_master_init(s.ctx);
  int waits = records / 4;
  alloc_table(s.ctx, s.sync, 100);
  alloc_table(s.ctx, s.tempo, 100);
  alloc_table(s.ctx, s.markers, 60);
  int32_t span = 100 * waits;  // length of the music in clocks

  std::vector<uint8_t> cond;
  append(cond, {0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'});
  uint8_t eot[4];
  int n = write_vlq(eot, span);
  cond.insert(cond.end(), eot, eot + n);
  append(cond, {0xFF, 0x2F, 0x00});
  s.mtrk.push_back(make_chunk(s.ctx, cond, 10 * records + 8));

  for (int t = 0; t < kTracks; ++t) {
    std::vector<uint8_t> ev;
    if (t == 1) {
      for (int i = 0; i < waits; ++i) {
        append_record(s.ctx, s.sync, SyncRecord{8 + static_cast<int32_t>(ev.size()), 100 * i, 1, 0, 1});
        append(ev, {0x0A, 0x90, 0x3C, 0x64, 0x28, 0x3C, 0x00, 0x32, 0xB0, 0x07, 0x50});
      }
    } else {
      for (int32_t time = 0; time < span; time += 40) {
        append(ev, {0x00, 0x90, static_cast<uint8_t>(48 + time % 24), 0x64, 0x14, 0x3C, 0x00, 0x14, 0xB0,
                    0x07, static_cast<uint8_t>(time % 128)});
      }
    }
    append(ev, {0x00, 0xFF, 0x2F, 0x00});
    s.mtrk.push_back(make_chunk(s.ctx, ev, 4096));
  }
  // Track 0's sends come first in the table, as the interpreter records them.
  std::vector<SyncRecord> sends;
  for (int i = 0; i < waits; ++i) sends.push_back(SyncRecord{~0, 300 * i + 200, 1, -1, 1});
  std::vector<SyncRecord> all(sends);
  all.insert(all.end(), s.sync.rows, s.sync.rows + s.sync.count);
  s.sync.count = 0;
  for (const SyncRecord& r : all) append_record(s.ctx, s.sync, r);

  int per_track = records / kTracks;
  for (int t = 0; t < kTracks; ++t) {
    for (int i = 0; i < per_track; ++i) {
      append_record(s.ctx, s.tempo, TempoRecord{100 + i % 50, 40 * kTracks * i + 5 * t, i % 4 == 2 ? 2 : 0, t, 1});
    }
  }
  append_record(s.ctx, s.markers, MarkerRecord{span / 4, 0, 2});
  append_record(s.ctx, s.markers, MarkerRecord{span / 2, 0, 1});
  append_record(s.ctx, s.markers, MarkerRecord{span / 2 + 4000, 0, 0});
  append_record(s.ctx, s.markers, MarkerRecord{span / 4 + 8000, 2, 2});

  for (const TrackBuffer& b : s.mtrk) s.size.push_back(8 + chunk_length(b.data));
}

void BM_SongPasses(benchmark::State& state) {
  int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Song* s = new Song;
    make_song(*s, records);
    int32_t waiting_track = s->size[2];
    state.ResumeTiming();
    synchronise_tracks(s->ctx, s->mtrk.data(), kTracks, s->sync, s->size.data());
    merge_tempo(s->ctx, s->mtrk[0], s->tempo, s->sync, 0);
    remove_marked_regions(s->ctx, s->mtrk.data(), kTracks, s->markers, s->sync);
    state.PauseTiming();
    // Every wait waited 200 clocks: each delta behind a wait is a byte longer.
    if (s->sync.rows[s->sync.count - 1].release != 300 * (records / 4 - 1) + 200 ||
        s->size[2] != waiting_track + records / 4) {
      state.SkipWithError("synchronisation did not give the expected chunk");
    }
    release_all(s->ctx);
    delete s;
    state.ResumeTiming();
  }
  state.SetComplexityN(records);
}
BENCHMARK(BM_SongPasses)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Complexity(benchmark::oN);

}  // namespace
