// Runs convert_track on tracks of a built ZMD file, the way the driver does,
// and hands back the chunk, its events and the message text. One harness is
// one conversion: tracks run one after another share the emitter state and
// the tables, as in a real run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/context.h"
#include "shaping/engine_state.h"
#include "capturing_host.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "midi_reader.h"
#include "base/records.h"
#include "track/convert_track.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

struct TrackRun {
  int status = 0;  // exit status when the conversion ended, else 0
  Bytes chunk;     // the whole chunk, header included
  std::vector<std::string> events;
  std::string messages;  // what this track wrote to the message stream
  int32_t chunk_size = 0;
  int32_t read_pos = 0;
  int32_t loop_start_time = 0;
  int32_t loop_end_time = 0;
  int32_t capacity = 0;  // bytes of the buffer handed back
};

class TrackHarness {
 public:
  explicit TrackHarness(const ZmdBuilder& builder) : builder_(builder), file_(builder.build()) {
    mem_master_init(ctx_);
    image_.size = static_cast<int32_t>(file_.size());
    image_.data = static_cast<uint8_t*>(tracked_alloc(ctx_, file_.size() + kGuardBytes, "zbuf"));
    std::memcpy(image_.data, file_.data(), file_.size());
    std::memset(image_.data + file_.size(), 0xFF, kGuardBytes);
    alloc_table(ctx_, sync_, 100);
    alloc_table(ctx_, tempo_, 100);
    alloc_table(ctx_, markers_, 60);
  }

  // Converts ZMD track k (0-based) with the given inputs.
  TrackRun run(size_t k, const TrackInputs& in = {}) {
    TrackRun r;
    if (ended_) {
      r.status = -1;
      return r;
    }
    size_t before = host_.messages().size();
    int32_t start = builder_.track_offset(k);
    int32_t count = static_cast<int32_t>((file_[builder_.table_offset()] << 8) | file_[builder_.table_offset() + 1]);
    int32_t end_pos = static_cast<int>(k) + 1 < count ? builder_.track_offset(k + 1) : 0x2000000;
    int32_t channel = file_[builder_.table_offset() + 2 + 6 * k + 5];
    try {
      r.read_pos = start;
      TrackInputs track = in;
      track.zmd = &image_;
      track.read_pos = start;
      track.track_index = static_cast<int32_t>(k);
      track.channel_byte = channel;
      track.end_pos = end_pos;
      track.sync = &sync_;
      track.tempo = &tempo_;
      track.markers = &markers_;
      TrackBuffer buffer;
      buffer.capacity = in.buffer_kb * 1024;
      buffer.data = static_cast<uint8_t*>(tracked_alloc(ctx_, static_cast<size_t>(buffer.capacity), "MTrk[i]"));
      TrackResult result = convert_track(ctx_, track, buffer);
      TrackBuffer out = result.buffer;
      r.chunk_size = result.chunk_size;
      r.read_pos = result.read_pos;
      r.loop_start_time = result.loop_start_time;
      r.loop_end_time = result.loop_end_time;
      r.chunk.assign(out.data, out.data + r.chunk_size);
      r.capacity = out.capacity;
      r.events = midi_reader::chunk_events(out.data);
    } catch (const ConversionExit& e) {
      r.status = e.status;
      ended_ = true;
    }
    r.messages = host_.messages().substr(before);
    return r;
  }

  int32_t track_offset(size_t k) const { return builder_.track_offset(k); }
  ConversionContext& ctx() { return ctx_; }
  SyncTable& sync() { return sync_; }
  TempoTable& tempo() { return tempo_; }
  MarkerTable& markers() { return markers_; }

 private:
  ZmdBuilder builder_;
  Bytes file_;
  CapturingHost host_;
  ShapingState shaping_;
  ConversionContext ctx_{host_, shaping_};
  ZmdImage image_;
  SyncTable sync_;
  TempoTable tempo_;
  MarkerTable markers_;
  bool ended_ = false;
};

// A single track on its own.
inline TrackRun run_track(uint8_t channel_byte, const Bytes& commands, const TrackInputs& in = {}) {
  ZmdBuilder b;
  b.track(channel_byte, commands);
  TrackHarness h(b);
  return h.run(0, in);
}

// Command bytes that no family claims: each prints "[%x]" and nothing more,
// so they mark on the console which parts of a track were played.
inline constexpr uint8_t kMarkA = 0x85, kMarkB = 0x86, kMarkX = 0x87;
