// Step tables in very short notes, through whole conversions: several time
// points fall on one clock there, and only one point applies per clock.
#include <gtest/gtest.h>

#include "whole_song.h"

namespace {

using namespace whole_song;

const Bytes kValues = {0x0A, 0x14, 0x1E, 0x28, 0x32, 0x3C, 0x46, 0x50};

TEST(StepTables, AtMostOnePointAppliesPerClock) {
  struct Case {
    const char* name;
    Bytes track;
    Bytes body;  // the MTrk chunk after its header
  } cases[] = {
      // Points 0,0,0,1,1,1,1,2: on the only clock, point 0 alone.
      {"pressure, step of 1", cat({{0xE3}, kValues, note(0x3C, 1, 1)}),
       {0x00, 0xE0, 0x00, 0x40, 0x00, 0x90, 0x3C, 0x7F, 0x00, 0xD0, 0x0A, 0x01, 0x90, 0x3C, 0x00, 0x00, 0xFF,
        0x2F, 0x00}},
      // Points 0,1,1,2,2,3,3,4: point 0 on clock 0, point 1 on clock 1.
      {"pressure, step of 2", cat({{0xE3}, kValues, note(0x3C, 2, 2)}),
       {0x00, 0xE0, 0x00, 0x40, 0x00, 0x90, 0x3C, 0x7F, 0x00, 0xD0, 0x0A, 0x01, 0x14, 0x01, 0x90, 0x3C, 0x00,
        0x00, 0xFF, 0x2F, 0x00}},
      {"modulation, step of 2", cat({{0xE4}, kValues, note(0x3C, 2, 2)}),
       {0x00, 0xE0, 0x00, 0x40, 0x00, 0x90, 0x3C, 0x7F, 0x00, 0xB0, 0x01, 0x0A, 0x01, 0x01, 0x14, 0x01, 0x90,
        0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZmdBuilder b;
    b.track(9, c.track);
    ConvertResult r = convert(b.build());
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_EQ(smf_problem(r.midi), "");
    std::vector<Bytes> chunks = chunks_of(r.midi);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(Bytes(chunks[1].begin() + 8, chunks[1].end()), c.body);
  }
}

}  // namespace
