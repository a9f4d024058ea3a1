#include "base/tracked_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/resource.h>
#include <string>

#include "captured_context.h"
#include "base/block_arena.h"
#include "base/messages.h"

using namespace kelvo::internal;

namespace {

TEST(TrackedMemory, DoubleFreeIsCaughtWithItsTag) {
  CapturedContext c;
  void* block = tracked_alloc(c.ctx, 32, "zbuf");
  tracked_free(c.ctx, block, "zbuf");
  EXPECT_EQ(c.status_of([&] { tracked_free(c.ctx, block, "MTrk[i]"); }), 12);
  EXPECT_EQ(c.messages(), format_text(msg::kMemoryLeakFound, block, 'F', "MTrk[i]"));
  // The ending released the list.
  EXPECT_EQ(c.ctx.mem_master, nullptr);
}

TEST(TrackedMemory, ResizeOfAnUnknownBlockIsCaught) {
  CapturedContext c;
  int local = 0;
  EXPECT_EQ(c.status_of([&] { tracked_realloc(c.ctx, &local, 64, "tempo"); }), 12);
  EXPECT_EQ(c.messages(), format_text(msg::kMemoryLeakFound, static_cast<void*>(&local), 'r', "tempo"));
}

TEST(TrackedMemory, ResizedBlockIsFoundByItsNewAddress) {
  CapturedContext c;
  char* block = static_cast<char*>(tracked_alloc(c.ctx, 16, "sync"));
  std::memcpy(block, "kept", 5);
  void* other = tracked_alloc(c.ctx, 16, "tempo");
  block = static_cast<char*>(tracked_realloc(c.ctx, block, 1 << 20, "sync"));
  EXPECT_STREQ(block, "kept");
  EXPECT_EQ(tracked_block_count(c.ctx), 2);
  tracked_free(c.ctx, block, "any tag");
  tracked_free(c.ctx, other, "tempo");
  EXPECT_EQ(tracked_block_count(c.ctx), 0);
  EXPECT_EQ(c.messages(), "");
}

bool address_space_bounded() {
  rlimit limit;
  return getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
}

const MemEntry& entry_of(const ConversionContext& ctx, const void* block) {
  for (const MemEntry* e = ctx.mem_master->next; e; e = e->next) {
    if (e->block == block) return *e;
  }
  ADD_FAILURE() << "block not recorded";
  return *ctx.mem_master;
}

// A chunk buffer grows by 16 KiB at a time. Each growth records the size
// asked for; a growth that fits the room left by the last move keeps the
// block where it is, so a buffer of megabytes is moved a few dozen times,
// not once per step. The bound counts the sizes asked for.
TEST(TrackedMemory, GrowthInSmallStepsRecordsEachSizeAndSeldomMovesTheBlock) {
  CapturedContext c;
  const int64_t before = c.ctx.tracked_bytes;
  uint8_t* block = static_cast<uint8_t*>(tracked_alloc(c.ctx, 16384, "MTrk[1]"));
  EXPECT_EQ(entry_of(c.ctx, block).capacity, 16384);
  block[0] = 0x4D;
  int moves = 0;
  for (int kb = 32; kb <= 16 * 1024; kb += 16) {
    const int64_t room = entry_of(c.ctx, block).capacity;
    uint8_t* grown = static_cast<uint8_t*>(tracked_realloc(c.ctx, block, static_cast<size_t>(kb) * 1024, "MTrk_"));
    const MemEntry& e = entry_of(c.ctx, grown);
    ASSERT_EQ(e.size, kb * 1024);
    ASSERT_GE(e.capacity, e.size);
    if (kb * 1024 <= room) {
      ASSERT_EQ(grown, block) << kb;
      ASSERT_EQ(e.capacity, room);
    } else if (grown != block) {
      ++moves;
      ASSERT_GE(e.capacity, room + room / 2);
    }
    grown[kb * 1024 - 1] = 0x6B;  // the whole size asked for can be written
    block = grown;
    ASSERT_EQ(c.ctx.tracked_bytes - before, kb * 1024);
  }
  EXPECT_EQ(block[0], 0x4D);
  EXPECT_LE(moves, 20);  // of 1023 growths

  // Shrinking stays in place and counts the smaller size; growing back too.
  EXPECT_EQ(tracked_realloc(c.ctx, block, 1000, "Mtrk"), block);
  EXPECT_EQ(entry_of(c.ctx, block).size, 1000);
  EXPECT_EQ(c.ctx.tracked_bytes - before, 1000);
  EXPECT_EQ(tracked_realloc(c.ctx, block, 8 << 20, "Mtrk"), block);
  EXPECT_EQ(block[0], 0x4D);
  tracked_free(c.ctx, block, "MTrk[1]");
  EXPECT_EQ(c.ctx.tracked_bytes, before);
  EXPECT_EQ(c.messages(), "");
}

// The room to spare does not hide the bound: a growth past it is refused
// even when the block would not have to move.
TEST(TrackedMemory, GrowthWithinTheRoomToSpareStillMeetsTheBound) {
  CapturedContext c;
  void* block = tracked_alloc(c.ctx, 16384, "MTrk[1]");
  block = tracked_realloc(c.ctx, block, 20000, "MTrk_");
  ASSERT_GE(entry_of(c.ctx, block).capacity, 24576);
  tracked_alloc(c.ctx, static_cast<size_t>(kMaxTrackedBytes - 21000), "MTrk[2]");
  EXPECT_EQ(c.status_of([&] { tracked_realloc(c.ctx, block, 24000, "MTrk_"); }), 1);
  EXPECT_EQ(c.messages(), format_text(msg::kConversionTooLarge, static_cast<int>(kMaxTrackedBytes >> 20)));
  EXPECT_EQ(c.ctx.mem_master, nullptr);
}

// Large blocks live one after another in the conversion's arena. The last
// one grows where it is, by what it asks for; a block behind which another was placed moves to
// the end with what it holds, and its old room goes back; the room of a
// freed last block is taken by the next one.
TEST(TrackedMemory, LargeBlocksGrowInTheArenaAndKeepWhatTheyHold) {
  if (address_space_bounded()) GTEST_SKIP() << "address space is bounded: no arena";
  CapturedContext c;
  uint8_t* first = static_cast<uint8_t*>(tracked_alloc(c.ctx, 16384, "MTrk[1]"));
  first[0] = 1;
  first = static_cast<uint8_t*>(tracked_realloc(c.ctx, first, kArenaBlockBytes, "MTrk_"));
  ASSERT_TRUE(arena_holds(c.ctx.arena, first));
  for (int64_t size = kArenaBlockBytes + 16384; size <= 8 << 20; size += 16384) {
    uint8_t* grown = static_cast<uint8_t*>(tracked_realloc(c.ctx, first, static_cast<size_t>(size), "MTrk_"));
    ASSERT_EQ(grown, first) << size;
    grown[size - 1] = 2;
  }

  uint8_t* second = static_cast<uint8_t*>(tracked_alloc(c.ctx, 1 << 20, "MTrk[2]"));
  ASSERT_TRUE(arena_holds(c.ctx.arena, second));
  // No room is held between them, where its pages would take memory.
  EXPECT_GE(second, first + (8 << 20));
  EXPECT_LT(second, first + (8 << 20) + 64);
  second[0] = 3;
  uint8_t* moved = static_cast<uint8_t*>(tracked_realloc(c.ctx, first, 16 << 20, "MTrk_"));
  ASSERT_TRUE(arena_holds(c.ctx.arena, moved));
  EXPECT_GT(moved, second);
  EXPECT_EQ(moved[0], 1);
  EXPECT_EQ(moved[(8 << 20) - 1], 2);
  EXPECT_EQ(second[0], 3);

  tracked_free(c.ctx, moved, "MTrk_");
  uint8_t* third = static_cast<uint8_t*>(tracked_alloc(c.ctx, 2 << 20, "MTrk[3]"));
  EXPECT_EQ(third, moved);
  // Small blocks stay on the plain heap.
  void* small = tracked_alloc(c.ctx, 1000, "tempo");
  EXPECT_FALSE(arena_holds(c.ctx.arena, small));
  EXPECT_EQ(c.ctx.tracked_bytes, (1 << 20) + (2 << 20) + 1000);
  release_all(c.ctx);
  EXPECT_EQ(c.ctx.arena.base, nullptr);
  EXPECT_EQ(c.messages(), "");
}

// Under any bound on address space the arena is not reserved: its room
// could be what the plain heap needs. Large blocks then stay there.
TEST(TrackedMemory, UnderABoundOnAddressSpaceLargeBlocksStayOnTheHeap) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit bounded = saved;
  bounded.rlim_cur = saved.rlim_max == RLIM_INFINITY ? RLIM_INFINITY - 1 : saved.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &bounded), 0);
  {
    CapturedContext c;
    uint8_t* block = static_cast<uint8_t*>(tracked_alloc(c.ctx, 1 << 20, "MTrk[1]"));
    block[0] = 5;
    block = static_cast<uint8_t*>(tracked_realloc(c.ctx, block, 4 << 20, "MTrk_"));
    EXPECT_EQ(block[0], 5);
    EXPECT_EQ(c.ctx.arena.base, nullptr);
    EXPECT_EQ(c.messages(), "");
  }
  setrlimit(RLIMIT_AS, &saved);
}

// With the arena's room used up by freed blocks that were not the last, a
// growing block moves to the plain heap with what it holds.
TEST(TrackedMemory, ABlockLeavesAFullArenaForTheHeap) {
  if (address_space_bounded()) GTEST_SKIP() << "address space is bounded: no arena";
  CapturedContext c;
  const int64_t mib = 1 << 20;
  const size_t hole = static_cast<size_t>(kArenaBytes / 3 - 6 * mib);
  void* a = tracked_alloc(c.ctx, hole, "MTrk[1]");
  uint8_t* b = static_cast<uint8_t*>(tracked_alloc(c.ctx, static_cast<size_t>(mib), "MTrk[2]"));
  tracked_free(c.ctx, a, "MTrk[1]");
  a = tracked_alloc(c.ctx, hole, "MTrk[3]");
  tracked_alloc(c.ctx, static_cast<size_t>(kArenaBlockBytes), "MTrk[4]");
  tracked_free(c.ctx, a, "MTrk[3]");
  void* d = tracked_alloc(c.ctx, hole, "MTrk[5]");
  ASSERT_TRUE(arena_holds(c.ctx.arena, b));
  ASSERT_TRUE(arena_holds(c.ctx.arena, d));
  b[0] = 7;
  b[mib - 1] = 8;
  uint8_t* moved = static_cast<uint8_t*>(tracked_realloc(c.ctx, b, static_cast<size_t>(20 * mib), "MTrk_"));
  EXPECT_FALSE(arena_holds(c.ctx.arena, moved));
  EXPECT_EQ(moved[0], 7);
  EXPECT_EQ(moved[mib - 1], 8);
  moved[20 * mib - 1] = 9;
  EXPECT_EQ(c.ctx.tracked_bytes, static_cast<int64_t>(hole) + kArenaBlockBytes + 20 * mib);
  EXPECT_EQ(c.messages(), "");
}

// Under AddressSanitizer a write past the size asked for is caught even
// where the block has room to spare behind it on the heap, past the last
// block of the arena, and in a freed block of the arena.
TEST(TrackedMemory, TheRoomToSpareIsGuardedUnderAddressSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
  CapturedContext c;
  for (int32_t start : {16384, static_cast<int32_t>(kArenaBlockBytes)}) {
    void* block = tracked_alloc(c.ctx, static_cast<size_t>(start), "MTrk[1]");
    block = tracked_realloc(c.ctx, block, static_cast<size_t>(start) + 4096, "MTrk_");
    if (!arena_holds(c.ctx.arena, block)) {
      ASSERT_GT(entry_of(c.ctx, block).capacity, start + 4096);
    }
    volatile uint8_t* bytes = static_cast<uint8_t*>(block);
    bytes[start + 4095] = 1;
    EXPECT_DEATH(bytes[start + 4096] = 1, "use-after-poison") << start;
  }
  volatile uint8_t* freed = static_cast<uint8_t*>(tracked_alloc(c.ctx, 1 << 20, "MTrk[2]"));
  tracked_alloc(c.ctx, 1 << 20, "MTrk[3]");
  tracked_free(c.ctx, const_cast<uint8_t*>(freed), "MTrk[2]");
  EXPECT_DEATH(freed[100] = 1, "use-after-poison");
#else
  GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

TEST(TrackedMemory, NullFreeDoesNothingAndReleaseAllFreesEverything) {
  CapturedContext c;
  tracked_free(c.ctx, nullptr, "MTrk[i]");
  for (int i = 0; i < 100; ++i) tracked_alloc(c.ctx, static_cast<size_t>(i) * 7, "instname[i]");
  EXPECT_EQ(tracked_block_count(c.ctx), 100);
  release_all(c.ctx);
  EXPECT_EQ(c.ctx.mem_master, nullptr);
  EXPECT_EQ(tracked_block_count(c.ctx), 0);
  release_all(c.ctx);  // a second call finds no list
  // Without a list a free finds nothing and reports nothing.
  tracked_free(c.ctx, &c, "late");
  EXPECT_EQ(c.messages(), "");
}

TEST(TrackedMemory, ExitReleasesEveryBlock) {
  CapturedContext c;
  tracked_alloc(c.ctx, 100, "zbuf");
  tracked_alloc(c.ctx, 100, "MTrk[0]");
  EXPECT_EQ(c.status_of([&] { exit_program(c.ctx, 1); }), 1);
  EXPECT_EQ(c.ctx.mem_master, nullptr);
}

}  // namespace
