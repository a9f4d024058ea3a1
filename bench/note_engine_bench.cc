// The note engine alone: clocks rendered per second for plain notes and for
// one note with every modulation running at -B1 (pitch triangle, amplitude
// sawtooth, portamento, pressure table, fade-in). The per-clock cost must not
// depend on the note's length.
//
//   ./build-bench/kelvo_bench --benchmark_filter=NoteEngine
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/context.h"
#include "base/track_buffer.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "program/posix_host.h"
#include "shaping/note_engine.h"

using namespace kelvo::internal;

namespace {

struct Voice {
  uint8_t tie_open = 0;
  uint8_t slots[18];
  uint8_t held[9];
  int32_t pending = 0;
  PitchLfoParams pitch;
  SlideParams slide;
  AmpLfoParams amp;
  StepTables tables;
  FadeState fade;
  int16_t bends[4] = {};
  uint8_t slide_done = 0;
  uint8_t enables = 0;
  uint8_t header[4] = {0x41, 0x10, 0x42, 0x12};
  Voice() {
    std::memset(slots, 0xFF, sizeof slots);
    std::memset(held, 0xFF, sizeof held);
    slots[0] = 60;
  }
};

int play(ConversionContext& ctx, ChunkWriter& out, Voice& v, uint16_t step) {
  v.slots[0] = 60;
  return render_note(ctx, out, v.tie_open, v.slots, step, step, v.pending, 100, 0, 0, v.held, 0,
                     v.pitch, v.slide, v.bends[0], v.bends[1], v.bends[2], v.bends[3], v.amp,
                     v.tables, v.slide_done, v.enables, 0, 100, v.fade, 1, v.header, 1);
}

void run(benchmark::State& state, Voice& v) {
  PosixHost host(stdin, stdout, stderr);
  ConversionContext ctx(host);
  mem_master_init(ctx);
  ChunkWriter out = new_chunk_writer(ctx, 16, "MTrk[i]");
  const uint16_t step = static_cast<uint16_t>(state.range(0));
  int64_t clocks = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    out.pos = 8;
    v.fade.fade_level = 0;
    reset_controller_memory(ctx.midi);
    // Each pass stands for a conversion of its own: the bound of stepped
    // clocks would otherwise end a long run of long notes.
    ctx.clock_steps = 0;
    bytes += play(ctx, out, v, step);
    clocks += step;
  }
  state.counters["clocks/s"] =
      benchmark::Counter(static_cast<double>(clocks), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
  release_all(ctx);
}

void BM_NoteEnginePlain(benchmark::State& state) {
  Voice v;
  run(state, v);
}
BENCHMARK(BM_NoteEnginePlain)->Arg(48)->Arg(4800);

void BM_NoteEngineModulated(benchmark::State& state) {
  Voice v;
  v.enables = kEnablePitchLfo | kEnableAmpLfo | kEnablePressure;
  v.pitch.pm_mode = 1;
  v.pitch.pm_depth = 64;
  v.amp.am_mode = 1;
  v.amp.am_depth = 32;
  v.amp.am_wave = 0;
  v.slide.slide_mode = 1;
  v.slide.slide_amount = 3;
  v.tables.pressure_count = 1;
  for (int i = 0; i < 8; ++i) v.tables.pressure_table[i] = static_cast<int16_t>(10 * i);
  v.fade.fade_state = 1;
  v.fade.fade_speed2 = 40;
  run(state, v);
}
BENCHMARK(BM_NoteEngineModulated)->Arg(48)->Arg(4800)->Arg(48000);

}  // namespace
