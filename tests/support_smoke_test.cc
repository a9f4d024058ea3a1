#include <gtest/gtest.h>

#include "midi_reader.h"
#include "zmd_builder.h"

TEST(FixtureBuilder, TrackTableUsesRelativeOffsets) {
  ZmdBuilder b;
  b.track(9, note(60, 48, 40));
  Bytes z = b.build();
  // Section 0xFF at 8 (even): table at 10, one row at 12, track at 18.
  EXPECT_EQ(b.table_offset(), 10);
  EXPECT_EQ(b.track_offset(0), 18);
  int r = (z[12] << 24) | (z[13] << 16) | (z[14] << 8) | z[15];
  EXPECT_EQ(12 + 4 + r, 18);
  EXPECT_EQ(z[17], 9);
}
