// A track's state around the command handlers: the commands under test in a
// ZMD image, a fresh chunk with "MTrk" written, the three tables and a
// message stream that the test can read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/context.h"
#include "shaping/engine_state.h"
#include "capturing_host.h"
#include "base/track_buffer.h"
#include "base/tracked_memory.h"
#include "base/zmd_image.h"
#include "midi/emitters.h"
#include "midi_reader.h"
#include "base/records.h"
#include "track/handlers.h"
#include "track/track_state.h"

using namespace kelvo::internal;

using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;

// Made afresh for every case of a table.
struct CommandTrack {
  CommandTrack() {
    mem_master_init(ctx);
    alloc_table(ctx, tempo, 100);
    alloc_table(ctx, sync, 100);
    alloc_table(ctx, markers, 60);
    in.zmd = &zmd;
    in.track_index = 2;
    in.end_pos = 0x2000000;
    in.tempo = &tempo;
    in.sync = &sync;
    in.markers = &markers;
    init_track_state(ts, in);
    ts.out = new_chunk_writer(ctx, 16, "MTrk[i]");
    std::memcpy(ts.out.here(), "MTrk", 4);
    ts.out.pos = 8;
    set_running_status(ctx.midi, ts.mode_byte());
    reset_controller_memory(ctx.midi);
  }
  CommandTrack(const CommandTrack&) = delete;
  CommandTrack& operator=(const CommandTrack&) = delete;

  // Makes `file` the loaded image (with its guard bytes), read from 0.
  void load(const Bytes& file) {
    image = file;
    zmd.size = static_cast<int32_t>(image.size());
    image.insert(image.end(), kGuardBytes, 0xFF);
    zmd.data = image.data();
    ts.read_pos = 0;
  }

  // Runs the commands as the dispatch loop does, up to the end mark that is
  // appended to them.
  void run(const Bytes& commands) {
    Bytes file = commands;
    file.push_back(0xFF);
    load(file);
    while (image_byte(zmd, ts.read_pos) != 0xFF) {
      grow_before_command(ctx, ts.out);
      ts.seq += 1;
      uint8_t c = image_byte(zmd, ts.read_pos++);
      CommandHandler h = kCommands[c].handler;
      ASSERT_NE(h, nullptr) << "no handler for " << int(c);
      h(ctx, ts, c);
    }
  }

  // Offset of the end mark: every argument byte was consumed when the run
  // stopped there.
  int32_t end_mark() const { return zmd.size - 1; }

  Events events() {
    set_chunk_length(ts.out.buffer.data, ts.out.pos - 8);
    return midi_reader::chunk_events(ts.out.buffer.data);
  }
  Bytes written() const { return Bytes(ts.out.buffer.data + 8, ts.out.buffer.data + ts.out.pos); }
  std::string console() { return host.messages(); }

  CapturingHost host;
  ShapingState shaping;
  ConversionContext ctx{host, shaping};
  Bytes image;
  ZmdImage zmd;
  TempoTable tempo;
  SyncTable sync;
  MarkerTable markers;
  TrackInputs in;
  TrackState ts;
};

// Repeats a byte, for long exclusive data.
inline Bytes repeated(uint8_t b, size_t n) { return Bytes(n, b); }
inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
