#include "base/tracked_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "captured_context.h"
#include "base/messages.h"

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
