/*
 * Checks that long text reaches the context's messages uncut and in order, and that a fatal ending
 * writes its text, gives its status and empties the list of tracked blocks.
 */
#include "base/report.h"

#include <gtest/gtest.h>

#include <string>

#include "captured_context.h"

using namespace kelvo::internal;

namespace {

TEST(Report, LongTextsAreWrittenWhole) {
  CapturedContext c;
  std::string name(3000, 'n');
  name += ".zmd";
  print_to(c.ctx.messages, "%s:%d\n", name.c_str(), 7);
  EXPECT_EQ(c.messages(), name + ":7\n");
  put_to(c.ctx.messages, "x");
  EXPECT_EQ(c.messages(), name + ":7\nx");
}

TEST(Report, FatalWritesEndsAndReleases) {
  CapturedContext c;
  // Without this block the null check below would prove nothing.
  tracked_alloc(c.ctx, 64, "zbuf");
  std::string name(500, 'q');
  EXPECT_EQ(c.status_of([&] { fatal(c.ctx, 4, "%s\tread\n", name.c_str()); }), 4);
  EXPECT_EQ(c.messages(), name + "\tread\n");
  EXPECT_EQ(c.ctx.mem_master, nullptr);
}

}  // namespace
