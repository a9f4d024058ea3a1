// A fresh conversion context with tracked memory, hand-built chunks and a
// captured message stream, for the song-level passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/context.h"
#include "shaping/engine_state.h"
#include "capturing_host.h"
#include "base/track_buffer.h"
#include "base/tracked_memory.h"
#include "base/records.h"

using namespace kelvo::internal;

using ByteList = std::vector<uint8_t>;

// Tests build chunks and record tables in ctx, run a pass over them, then compare the rewritten
// events and the captured messages.
class PassTest : public ::testing::Test {
 protected:
  // An override must call this before chunk() or table(), which allocate through ctx.
  void SetUp() override { mem_master_init(ctx); }

  // A chunk holding `events` with `spare` free bytes behind it.
  TrackBuffer chunk(const ByteList& events, int spare = 0) {
    TrackBuffer b;
    // Eight header bytes come first: kEnd with 10 spare gives 8 + 4 + 10 = 22.
    b.capacity = static_cast<int32_t>(8 + events.size()) + spare;
    b.data = static_cast<uint8_t*>(tracked_alloc(ctx, static_cast<size_t>(b.capacity), "MTrk[i]"));
    std::memcpy(b.data, "MTrk", 4);
    uint32_t n = static_cast<uint32_t>(events.size());
    // The big-endian length counts events only, without header or spare: 300 bytes are stored as
    // 00 00 01 2C.
    b.data[4] = uint8_t(n >> 24);
    b.data[5] = uint8_t(n >> 16);
    b.data[6] = uint8_t(n >> 8);
    b.data[7] = uint8_t(n);
    if (!events.empty()) std::memcpy(b.data + 8, events.data(), events.size());
    return b;
  }

  // Trusts the header's length, not capacity, so spare bytes stay out and a pass must keep that
  // length current.
  static ByteList events_of(const TrackBuffer& b) {
    uint32_t n = (uint32_t(b.data[4]) << 24) | (uint32_t(b.data[5]) << 16) | (uint32_t(b.data[6]) << 8) | b.data[7];
    return ByteList(b.data + 8, b.data + 8 + n);
  }
  // The chunk as event lines ("0 On 60 100", "48 End").
  static std::vector<std::string> lines(const TrackBuffer& b);

  std::string messages() { return host.messages(); }

  template <typename Table>
  void table(Table& t, int capacity) { alloc_table(ctx, t, capacity); }

  CapturingHost host;
  ShapingState shaping;
  // Declared last because members are initialised in declaration order and this one takes the two
  // above.
  ConversionContext ctx{host, shaping};
};

inline ByteList join(std::initializer_list<ByteList> parts) {
  ByteList out;
  for (const ByteList& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Delta time 0, then the end-of-track meta event with no data.
inline const ByteList kEnd = {0x00, 0xFF, 0x2F, 0x00};
