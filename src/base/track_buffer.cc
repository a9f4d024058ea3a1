/*
 * Allocates the tracked blocks that hold MTrk chunks and enlarges them through grow_to, which may
 * move the block, so pointers taken from here() must be fetched again afterwards.
 */
#include "base/track_buffer.h"

#include "base/bytes.h"
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"

namespace kelvo::internal {

TrackBuffer new_track_buffer(ConversionContext& ctx, int32_t size_kb, const char* tag) {
  TrackBuffer b;
  b.capacity = size_kb * 1024;
  b.data = static_cast<uint8_t*>(tracked_alloc(ctx, static_cast<size_t>(b.capacity), tag));
  return b;
}

ChunkWriter new_chunk_writer(ConversionContext& ctx, int32_t size_kb, const char* tag) {
  ChunkWriter w;
  w.size_kb = size_kb;
  w.buffer = new_track_buffer(ctx, size_kb, tag);
  w.pos = 0;
  return w;
}

void grow_to(ConversionContext& ctx, ChunkWriter& w, int32_t size_kb) {
  // Checked in 64 bits first, so the 32-bit product stored as the capacity cannot overflow.
  if (static_cast<int64_t>(size_kb) * 1024 > kMaxChunkBytes) fatal_message(ctx, 1, msg::kChunkTooLarge);
  w.size_kb = size_kb;
  w.buffer.capacity = size_kb * 1024;
  w.buffer.data = static_cast<uint8_t*>(
      tracked_realloc(ctx, w.buffer.data, static_cast<size_t>(w.buffer.capacity), "MTrk_"));
}

void reserve(ConversionContext& ctx, ChunkWriter& w, int32_t needed) {
  int64_t want = static_cast<int64_t>(w.pos) + needed;
  if (want <= w.buffer.capacity) return;
  // With size_kb 64, pos 65000 and needed 2000, want is 67000, past 65536, so one step gives 80
  // KiB.
  int64_t kb = w.size_kb;
  while (kb * 1024 < want) kb += 16;
  if (kb * 1024 > kMaxChunkBytes) fatal_message(ctx, 1, msg::kChunkTooLarge);
  grow_to(ctx, w, static_cast<int32_t>(kb));
}

// The field follows the four tag bytes and counts only the events, so the whole chunk is 8 bytes
// longer.
int32_t chunk_length(const uint8_t* chunk) { return get_be32(chunk + 4); }
void set_chunk_length(uint8_t* chunk, int32_t length) { put_be32(chunk + 4, length); }

}  // namespace kelvo::internal
