// The note engine alone: clocks rendered per second for plain notes and for
// one note with every modulation running at -B1 (pitch triangle, amplitude
// sawtooth, portamento, pressure table, fade-in). The per-clock cost must not
// depend on the note's length.
//
//   ./build-bench/kelvo_bench --benchmark_filter=NoteEngine
#include <benchmark/benchmark.h>

#include "base/context.h"
#include "shaping/engine_state.h"
#include "base/track_buffer.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "program/posix_host.h"
#include "shaping/note_engine.h"

using namespace kelvo::internal;

namespace {

int play(ConversionContext& ctx, ChunkWriter& out, VoiceState& v, uint16_t step) {
  v.note_slots[0] = 60;
  return render_note(ctx, out, v, NoteEvent{step, step, 0});
}

void run(benchmark::State& state, VoiceState& v) {
  PosixHost host(stdin, stdout, stderr);
  ShapingState shaping;
  ConversionContext ctx(host, shaping);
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
  VoiceState v;
  v.velocity = 100;
  run(state, v);
}
BENCHMARK(BM_NoteEnginePlain)->Arg(48)->Arg(4800);

void BM_NoteEngineModulated(benchmark::State& state) {
  VoiceState v;
  v.velocity = 100;
  v.modulation_enables = kEnablePitchLfo | kEnableAmpLfo | kEnablePressure;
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
