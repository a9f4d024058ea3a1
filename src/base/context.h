// Everything that would otherwise be process-wide state, for one conversion.
// A context is made per run and handed down, so one process can run many
// conversions with identical results. Each subsystem reads only its part.
#pragma once

#include "base/block_arena.h"
#include "base/host.h"
#include "base/tracked_memory.h"
#include "base/midi_state.h"
#include "base/wave_table.h"

namespace kelvo::internal {

// The note engine's lasting state belongs to the shaping layer; whoever
// starts a conversion owns one and lends it to the context.
struct ShapingState;

struct ConversionContext {
  // The host and the shaping state must outlive the context. Every tracked
  // block still held is released when the context ends, however the
  // conversion ended.
  ConversionContext(Host& outside, ShapingState& shaping_state)
      : host(outside), messages{outside}, cancel(outside.cancel_flag()), shaping(shaping_state) {}
  ~ConversionContext() { release_all(*this); }
  ConversionContext(const ConversionContext&) = delete;
  ConversionContext& operator=(const ConversionContext&) = delete;

  // Files and streams: everything outside the conversion's memory.
  Host& host;
  MessageStream messages;
  // The host's cancel flag, or null (see base/cancel.h).
  const std::atomic<bool>* cancel;

  // Tracked memory: the list head (null before mem_master_init and after
  // release_all).
  MemEntry* mem_master = nullptr;
  // Bytes held in the list's blocks.
  int64_t tracked_bytes = 0;
  // Where the large blocks live.
  BlockArena arena;

  // -U: tempo values are rounded instead of truncated.
  bool tempo_rounding = false;

  // --meta-text=utf-8: text meta events from the song and the signature
  // file are written in UTF-8 instead of code page 932.
  bool meta_text_utf8 = false;

  // Synchronisation iterations in a row without progress; kept across the
  // runs of the pass within one conversion.
  int32_t sync_stall_count = 0;

  // Work of the whole conversion, for its bounds: track commands run, and
  // clocks the note engine stepped one at a time.
  int64_t commands_run = 0;
  int64_t clock_steps = 0;

  MidiState midi;
  ShapingState& shaping;
  WaveTable waves;
};

}  // namespace kelvo::internal
