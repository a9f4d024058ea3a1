// Tracked memory: every heap block of a conversion is recorded under a tag in
// the context's list, so that everything still held is released at any end
// of the conversion, and a free or resize of an unknown block is caught.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo::internal {

struct ConversionContext;

struct MemEntry {
  MemEntry* next;
  int32_t size;  // the size last asked for: what the block holds
  void* block;
  char* tag;
  // The bytes really allocated, at least `size`. A block that grows gets
  // room to spare, so that growing again in small steps (a chunk buffer
  // grows by 16 KiB at a time to many megabytes) seldom has to move it; the
  // spare pages are never written and so take no memory.
  int64_t capacity;
};

// Bytes one conversion may hold in tracked blocks at once: one chunk at its
// 256 MiB bound and room besides. Real songs hold a few megabytes; with the
// finished file copied out, a conversion stays below 1 GiB. A block that
// would pass it ends the conversion (status 1). It counts the sizes asked
// for, not the room to spare behind them, so that where a song is refused
// does not depend on how the blocks grew.
inline constexpr int64_t kMaxTrackedBytes = 384 * 1024 * 1024;

// Creates the list head. Ends the conversion with status 12 when it cannot.
void mem_master_init(ConversionContext& ctx);
// Never return without a block: out of memory ends the conversion (status 10).
void* tracked_alloc(ConversionContext& ctx, size_t size, const char* tag);
// Resizing within the block's capacity keeps the block where it is.
void* tracked_realloc(ConversionContext& ctx, void* block, size_t size, const char* tag);
// A null block is ignored; an unknown block ends the conversion (status 12).
void tracked_free(ConversionContext& ctx, void* block, const char* tag);
// Frees every recorded block and the list itself. Safe to call twice.
void release_all(ConversionContext& ctx);
// Number of blocks currently recorded (for tests and checks).
int tracked_block_count(const ConversionContext& ctx);

template <typename T>
T* tracked_alloc_array(ConversionContext& ctx, size_t count, const char* tag) {
  return static_cast<T*>(tracked_alloc(ctx, count * sizeof(T), tag));
}
template <typename T>
T* tracked_realloc_array(ConversionContext& ctx, T* block, size_t count, const char* tag) {
  return static_cast<T*>(tracked_realloc(ctx, block, count * sizeof(T), tag));
}

}  // namespace kelvo::internal
