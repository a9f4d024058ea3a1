// Everything that would otherwise be process-wide state, for one conversion.
// A context is made per run and handed down, so one process can run many
// conversions with identical results. Each subsystem reads only its part.
#pragma once

#include <cstdio>

#include "base/tracked_memory.h"
#include "base/midi_state.h"
#include "base/engine_state.h"
#include "base/wave_table.h"

struct ConversionContext {
  // Tracked memory: the list head (null before mem_master_init and after
  // release_all).
  MemEntry* mem_master = nullptr;
  // Bytes held in the list's blocks.
  int64_t tracked_bytes = 0;

  // Standard streams of the run and the message stream (stderr, or the -e
  // file, which the context then owns).
  FILE* std_in = stdin;
  FILE* std_out = stdout;
  FILE* std_err = stderr;
  FILE* messages = stderr;
  bool messages_owned = false;
  // Bytes of notes written so far, and whether the bound cut them off.
  long message_bytes = 0;
  bool messages_cut = false;

  // -U: tempo values are rounded instead of truncated.
  bool tempo_rounding = false;

  // Synchronisation iterations in a row without progress; kept across the
  // runs of the pass within one conversion.
  int32_t sync_stall_count = 0;

  // Work of the whole conversion, for its bounds: track commands run, and
  // clocks the note engine stepped one at a time.
  int64_t commands_run = 0;
  int64_t clock_steps = 0;

  MidiState midi;
  ShapingState shaping;
  WaveTable waves;
};
