// A chunk buffer: one tracked block holding one complete MTrk chunk from its
// first byte ("MTrk", 32-bit big-endian length, events). The block may be
// larger than the chunk.
#pragma once

#include <cstdint>

namespace kelvo::internal {

struct ConversionContext;

struct TrackBuffer {
  uint8_t* data = nullptr;
  int32_t capacity = 0;  // bytes in the block
};

// A chunk being written by its converter: the buffer, its size in KiB as the
// converter counts it, and the write position (offset from the chunk start).
struct ChunkWriter {
  TrackBuffer buffer;
  int32_t size_kb = 0;
  int32_t pos = 0;
  uint8_t* here() { return buffer.data + pos; }
};

// Allocates a fresh buffer of size_kb KiB under the tag.
TrackBuffer new_track_buffer(ConversionContext& ctx, int32_t size_kb, const char* tag);
// The same, to be written from its start.
ChunkWriter new_chunk_writer(ConversionContext& ctx, int32_t size_kb, const char* tag);

// Grows the chunk to size_kb KiB (tag "MTrk_"); past kMaxChunkBytes the
// conversion ends (status 1).
void grow_to(ConversionContext& ctx, ChunkWriter& w, int32_t size_kb);

// The growth rule run before each command: when more than size - 4 KiB is in
// use, grow by 16 KiB. Inline, as it runs on every command.
inline void grow_before_command(ConversionContext& ctx, ChunkWriter& w) {
  if (static_cast<int64_t>(w.pos) > static_cast<int64_t>(w.size_kb) * 1024 - 4096) grow_to(ctx, w, w.size_kb + 16);
}

// Makes sure `needed` more bytes fit after pos, growing in 16 KiB steps
// (tag "MTrk_"). Writers that can emit more than the 4 KiB headroom in one
// command call this before writing, so nothing is ever written past the end.
// A chunk that would pass kMaxChunkBytes ends the conversion (status 1).
void reserve(ConversionContext& ctx, ChunkWriter& w, int32_t needed);

inline constexpr int32_t kMaxChunkBytes = 256 * 1024 * 1024;

// The length field of a finished chunk, and the chunk's total size.
int32_t chunk_length(const uint8_t* chunk);
void set_chunk_length(uint8_t* chunk, int32_t length);

}  // namespace kelvo::internal
