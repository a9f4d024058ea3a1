#include "driver/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BuildMthd, FormatOneHeader) {
  uint8_t h[kMthdBytes];
  build_mthd(h, 4, 192 / 4);
  EXPECT_EQ(std::vector<uint8_t>(h, h + kMthdBytes),
            (std::vector<uint8_t>{0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 4, 0x00, 0x30}));
  build_mthd(h, 80, 480 / 4);
  EXPECT_EQ(h[11], 80);
  EXPECT_EQ(h[12], 0x00);
  EXPECT_EQ(h[13], 120);
}

}  // namespace
