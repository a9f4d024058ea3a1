// Songs whose jumps never let time pass: they must be refused, or ended
// with a warning, after a bounded amount of work and of messages.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "whole_song.h"

namespace {

using namespace whole_song;

// [coda] [ADPCM] [tocoda]: the tocoda jumps back to the coda mark before it,
// so the track runs in circles at one instant, printing two bracket notes
// each time round. It is refused once the clock has stood still for the
// bound's worth of commands, long before the messages pile up.
TEST(RunawaySong, AJumpCircleWithoutTimeEndsQuickly) {
  ZmdBuilder b;
  b.track(9, {0xC0, 0x06, 0xA2, 0x00, 0xC0, 0x07});
  ConvertResult r = convert(b.build());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.midi.empty());
  // Two bracket notes per turn, fifty thousand turns at the most.
  EXPECT_LT(r.messages.size(), 1000000u);
}

// A d.s. jumps back only once, so its circle ends after one turn.
TEST(RunawaySong, ADalSegnoIsTakenOnce) {
  ZmdBuilder b;
  b.track(9, cat({{0xC0, 0x04}, note(60, 48, 40), {0xC0, 0x05}, note(62, 48, 40)}));
  ConvertResult r = convert(b.build());
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(smf_problem(r.midi), "");
  EXPECT_EQ(times_of(r.events(1), "On 60 127"), (std::vector<int>{0, 48}));
  EXPECT_EQ(times_of(r.events(1), "On 62 127"), std::vector<int>{96});
}

}  // namespace
