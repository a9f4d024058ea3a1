// Whole-conversion benchmarks on generated songs: MIDI bytes written per
// second for a long plain song and for a modulation-heavy one.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_BENCH=ON
//   cmake --build build-bench --target kelvo_bench && ./build-bench/kelvo_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/types.h>
#include <string>
#include <vector>

#include "program/posix_host.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

// 32 tracks (two per MIDI channel) of `notes` notes each.
Bytes plain_song(int notes) {
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120)}));
  for (int t = 0; t < 32; ++t) {
    Bytes cmds;
    cmds.reserve(static_cast<size_t>(notes) * 3);
    for (int i = 0; i < notes; ++i) {
      Bytes n = note(48 + (i * 7 + t) % 36, 24, 20);
      cmds.insert(cmds.end(), n.begin(), n.end());
    }
    b.track(static_cast<uint8_t>(9 + t % 16), cmds);
  }
  return b.build();
}

// Every software modulation running on every note: pitch LFO (triangle, in
// 1/64 semitones), amplitude LFO (sawtooth on expression), at -B1.
Bytes modulated_song(int notes) {
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120)}));
  for (int t = 0; t < 16; ++t) {
    Bytes cmds = cat({{0x99, 0x01, 0x01},           // both LFOs as software LFOs
                      {0x98, 0x02, 0x00},           // triangle pitch, sawtooth amplitude
                      {0xD6}, be16(6), be16(8),     // speeds
                      {0xE6}, be16(64),             // pitch depth, on
                      {0xAE, 0x20}});               // amplitude depth, on
    for (int i = 0; i < notes; ++i) {
      Bytes n = note(48 + (i * 5 + t) % 36, 96, 90);
      cmds.insert(cmds.end(), n.begin(), n.end());
    }
    b.track(static_cast<uint8_t>(9 + t), cmds);
  }
  return b.build();
}

// `waits` synchronised entries and four tempo changes per entry: track 1
// sends, track 2 waits for every signal.
Bytes synchronised_song(int waits) {
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120)}));
  Bytes sender, waiter;
  for (int i = 0; i < waits; ++i) {
    Bytes s = cat({note(60, 4, 2), {0xAF, 0x01}});
    for (int k = 0; k < 4; ++k) s = cat({s, {0x91}, be16(100 + (i + k) % 80), note(62, 1, 1)});
    sender.insert(sender.end(), s.begin(), s.end());
    Bytes w = cat({{0x83}, note(64, 4, 2)});
    waiter.insert(waiter.end(), w.begin(), w.end());
  }
  b.track(9, sender).track(10, waiter);
  return b.build();
}

std::string write_temp(const Bytes& data, const char* name) {
  std::string path = std::string("/tmp/kelvo_bench_") + name + ".zmd";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  return path;
}

// A stream that only counts what is written to it.
ssize_t count_write(void* cookie, const char*, size_t n) {
  *static_cast<long*>(cookie) += static_cast<long>(n);
  return static_cast<ssize_t>(n);
}

void run_song(benchmark::State& state, const std::string& path) {
  long written = 0;
  cookie_io_functions_t io = {nullptr, count_write, nullptr, nullptr};
  FILE* sink = fopencookie(&written, "w", io);
  FILE* quiet = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    std::string a0 = "kelvo", a1 = path, a2 = "-c";
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    int status = run_program(3, argv, stdin, sink, quiet);
    std::fflush(sink);
    if (status != 0) state.SkipWithError("conversion failed");
  }
  std::fclose(sink);
  std::fclose(quiet);
  state.SetBytesProcessed(written);
}

void BM_PlainSong(benchmark::State& state) {
  static const std::string path = write_temp(plain_song(20000), "plain");
  run_song(state, path);
}
BENCHMARK(BM_PlainSong)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ModulatedSong(benchmark::State& state) {
  static const std::string path = write_temp(modulated_song(2000), "modulated");
  run_song(state, path);
}
BENCHMARK(BM_ModulatedSong)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Argument: thousands of sync waits (four tempo records each).
void BM_SynchronisedSong(benchmark::State& state) {
  int waits = static_cast<int>(state.range(0)) * 1000;
  std::string path = write_temp(synchronised_song(waits), ("sync" + std::to_string(waits)).c_str());
  run_song(state, path);
}
BENCHMARK(BM_SynchronisedSong)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
