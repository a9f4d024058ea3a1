// The block arena: one range of address space per conversion, reserved on
// first use and backed by large pages where the system offers them. Tracked
// blocks that grow large (the chunk buffers of a long song) are laid out in
// it one after another. The last one grows in place, and its pages come in
// large pieces instead of one small page fault per 4 KiB written, which
// otherwise costs as much as rendering the song.
#pragma once

#include <cstdint>

namespace kelvo::internal {

struct BlockArena {
  char* base = nullptr;  // null until first use
  int64_t size = 0;      // bytes reserved from base
  int64_t used = 0;      // bytes from base up to the end of the last block
  int64_t reached = 0;   // the most bytes ever used or guarded, opened again at the end
  int64_t page = 4096;
  void* mapping = nullptr;  // what the system gave, for handing it back
  int64_t mapped = 0;
  bool unavailable = false;  // reserving failed once: not tried again
};

// Blocks of at least this many bytes go to the arena; smaller ones stay on
// the plain heap, so a small song never reserves it.
inline constexpr int64_t kArenaBlockBytes = 256 * 1024;

// Address space reserved: room for the bound of tracked memory at the room
// to spare the blocks get. Blocks that do not fit go to the plain heap.
inline constexpr int64_t kArenaBytes = 768 * 1024 * 1024;

bool arena_holds(const BlockArena& a, const void* block);
// A new block of `capacity` bytes behind the last one, or null when the
// arena cannot be had or is full.
void* arena_place(BlockArena& a, int64_t capacity);
// Gives the block `capacity` bytes where it is; false unless it is the last
// block and the arena has the room.
bool arena_grow(BlockArena& a, void* block, int64_t old_capacity, int64_t capacity);
// The block's pages go back to the system; the last block's room is used
// again by the next one.
void arena_release(BlockArena& a, void* block, int64_t capacity);
// Hands the whole range back. Safe to call twice.
void arena_close(BlockArena& a);

}  // namespace kelvo::internal
