// The list runs from the head (which never holds a block) through the newest
// entry to the oldest. Entries and tag copies come from the plain heap.
#include "base/tracked_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/address_guard.h"
#include "base/block_arena.h"
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"

namespace kelvo::internal {

// Under AddressSanitizer the room to spare behind a block is marked as not
// to be touched, so that a write past the size asked for is still caught.
static void guard_spare_room(const MemEntry& e) {
  open_bytes(e.block, static_cast<size_t>(e.capacity));
  guard_bytes(static_cast<char*>(e.block) + e.size, static_cast<size_t>(e.capacity - e.size));
}

// Before the block goes back to the heap or is moved: every byte open again.
static void open_spare_room(const MemEntry& e) { open_bytes(e.block, static_cast<size_t>(e.capacity)); }

// A block of `capacity` bytes in the arena, or null.
static void* place_in_arena(ConversionContext& ctx, int64_t capacity) {
  void* placed = arena_place(ctx.arena, capacity);
  if (placed) open_bytes(placed, static_cast<size_t>(capacity));  // its pages may have been a freed block's
  return placed;
}

// Gives a block back where it came from.
static void give_back(ConversionContext& ctx, const MemEntry& e) {
  if (arena_holds(ctx.arena, e.block)) {
    arena_release(ctx.arena, e.block, e.capacity);
  } else {
    open_spare_room(e);
    std::free(e.block);
  }
}

void mem_master_init(ConversionContext& ctx) {
  ctx.mem_master = static_cast<MemEntry*>(std::calloc(1, sizeof(MemEntry)));
  if (!ctx.mem_master) {
    put_to(ctx.messages, msg::kMemMasterInitFailed);
    throw ConversionExit{12};
  }
}

// Ends the conversion unless `more` bytes fit the bound of tracked memory.
static void take_bytes(ConversionContext& ctx, int64_t more) {
  if (more > 0 && ctx.tracked_bytes + more > kMaxTrackedBytes)
    fatal(ctx, 1, msg::kConversionTooLarge, static_cast<int>(kMaxTrackedBytes / (1024 * 1024)));
  ctx.tracked_bytes += more;
}

void* tracked_alloc(ConversionContext& ctx, size_t size, const char* tag) {
  if (ctx.mem_master) take_bytes(ctx, static_cast<int64_t>(size));
  // Large blocks go to the arena when there is a list to record them.
  void* block = nullptr;
  if (ctx.mem_master && static_cast<int64_t>(size) >= kArenaBlockBytes)
    block = place_in_arena(ctx, static_cast<int64_t>(size));
  // malloc(0) may give null; a zero-sized block is still a block.
  if (!block) block = std::malloc(size ? size : 1);
  if (!block) fatal_message(ctx, 10, msg::kMallocFailed);
  if (!ctx.mem_master) return block;  // no list: nothing records it
  MemEntry* e = static_cast<MemEntry*>(std::malloc(sizeof(MemEntry)));
  if (!e) {
    if (arena_holds(ctx.arena, block))
      arena_release(ctx.arena, block, static_cast<int64_t>(size));
    else
      std::free(block);
    fatal_message(ctx, 10, msg::kMallocFailed);
  }
  e->next = ctx.mem_master->next;
  e->size = static_cast<int32_t>(size);
  e->block = block;
  e->tag = nullptr;
  e->capacity = static_cast<int64_t>(size ? size : 1);
  ctx.mem_master->next = e;
  size_t n = std::strlen(tag) + 1;
  e->tag = static_cast<char*>(std::malloc(n));
  if (!e->tag) fatal_message(ctx, 10, msg::kMallocFailed);
  std::memcpy(e->tag, tag, n);
  return block;
}

// The predecessor of the entry holding `block`, or null when there is no
// list. A block the list does not hold ends the conversion.
static MemEntry* find_entry(ConversionContext& ctx, void* block, const char* tag, char kind) {
  if (!ctx.mem_master) return nullptr;
  for (MemEntry* p = ctx.mem_master; p->next; p = p->next) {
    if (p->next->block == block) return p;
  }
  fatal(ctx, 12, msg::kMemoryLeakFound, block, kind, tag);
}

void* tracked_realloc(ConversionContext& ctx, void* block, size_t size, const char* tag) {
  MemEntry* prev = find_entry(ctx, block, tag, 'r');
  if (!prev) {
    // No list: a plain resize that nothing records.
    void* moved = std::realloc(block, size ? size : 1);
    if (!moved) {
      print_to(ctx.messages, msg::kReallocAttempt, tag, block, static_cast<int>(size));
      fatal_message(ctx, 10, msg::kReallocFailed);
    }
    return moved;
  }
  MemEntry& e = *prev->next;
  take_bytes(ctx, static_cast<int64_t>(size) - e.size);
  int64_t wanted = static_cast<int64_t>(size ? size : 1);
  if (wanted <= e.capacity) {
    e.size = static_cast<int32_t>(size);
    guard_spare_room(e);
    return block;
  }
  // Half as much again as the block had, or what was asked when that is
  // more; when the spare room cannot be had, exactly what was asked.
  int64_t roomy = std::max(wanted, e.capacity + e.capacity / 2);
  // The arena's last block grows by what it asks for alone: it never has
  // to move, and room it does not fill would be held behind the block
  // placed after it.
  const bool in_arena = arena_holds(ctx.arena, block);
  if (in_arena && arena_grow(ctx.arena, block, e.capacity, wanted)) {
    e.size = static_cast<int32_t>(size);
    e.capacity = wanted;
    guard_spare_room(e);
    return block;
  }
  void* moved = nullptr;
  if (wanted >= kArenaBlockBytes) {
    moved = place_in_arena(ctx, roomy);
    if (!moved) {
      moved = place_in_arena(ctx, wanted);
      if (moved) roomy = wanted;
    }
  }
  if (moved || in_arena) {
    // Into the arena, or out of it when it is full: a copy of what the block holds.
    if (!moved) moved = std::malloc(static_cast<size_t>(roomy));
    if (!moved) {
      roomy = wanted;
      moved = std::malloc(static_cast<size_t>(roomy));
    }
    if (moved) {
      std::memcpy(moved, block, static_cast<size_t>(e.size));
      give_back(ctx, e);
    }
  } else {
    open_spare_room(e);
    moved = std::realloc(block, static_cast<size_t>(roomy));
    if (!moved) {
      roomy = wanted;
      moved = std::realloc(block, static_cast<size_t>(roomy));
    }
  }
  if (!moved) {
    // Every try failed, so the block is still where the entry says.
    guard_spare_room(e);
    print_to(ctx.messages, msg::kReallocAttempt, tag, e.block, static_cast<int>(size));
    fatal_message(ctx, 10, msg::kReallocFailed);
  }
  e.block = moved;
  e.size = static_cast<int32_t>(size);
  e.capacity = roomy;
  guard_spare_room(e);
  return moved;
}

void tracked_free(ConversionContext& ctx, void* block, const char* tag) {
  if (!block) return;
  MemEntry* prev = find_entry(ctx, block, tag, 'F');
  if (!prev) return;
  MemEntry* e = prev->next;
  prev->next = e->next;
  ctx.tracked_bytes -= e->size;
  give_back(ctx, *e);
  std::free(e->tag);
  std::free(e);
}

void release_all(ConversionContext& ctx) {
  if (!ctx.mem_master) return;
  while (MemEntry* e = ctx.mem_master->next) {
    ctx.mem_master->next = e->next;
    if (!arena_holds(ctx.arena, e->block)) {
      open_spare_room(*e);
      std::free(e->block);
    }
    std::free(e->tag);
    std::free(e);
  }
  std::free(ctx.mem_master);
  ctx.mem_master = nullptr;
  ctx.tracked_bytes = 0;
  arena_close(ctx.arena);
}

int tracked_block_count(const ConversionContext& ctx) {
  int n = 0;
  if (!ctx.mem_master) return 0;
  for (MemEntry* p = ctx.mem_master->next; p; p = p->next) ++n;
  return n;
}

}  // namespace kelvo::internal
