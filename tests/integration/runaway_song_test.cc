// Songs whose jumps never let time pass, or whose closing fade can never
// finish: they must be refused, or ended with a warning, after a bounded
// amount of work and of messages.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "captured_context.h"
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

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

// A [do]...[loop] whose closing fade never reaches silence: the fade would
// be restarted after every 1024 + loop_count passes. Once the fade delay has
// run out, the track ends where the fade would start again; a delay still
// counting down and a fade that finishes are left alone.
TEST(RunawaySong, AClosingFadeThatCannotFinishEndsTheTrackWhereItWouldRestart) {
  const std::string warning = msg::kClosingFadeNeverEnds;
  ASSERT_EQ(warning, cp932("\nWarning: [do]～[loop]のフェードアウトが終わらないため、トラックをここで終えます。\n"));
  ASSERT_EQ(warning.substr(14, 2), "\x81\x60");  // the wave dash
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    Bytes before;  // in front of the [do]
    Bytes body;
    bool warned;
    int loop_texts;  // "[loop]" printed
    int passes;      // notes 60 played in the loop, or -1 to leave it
    int end_gap;     // clocks from the last event to End of Track
  } cases[] = {
      // The cut track keeps the rest of its last step before End of Track.
      {"a fade-in in the body cancels the closing fade", {}, {}, cat({{0xA6, 0xFD}, note(60, 24, 20)}), true, 2,
       2 + 1026, 4},
      {"the same after a short -D delay", {"-L1", "-D30"}, {}, cat({{0xA6, 0xFD}, note(60, 24, 20)}), true, 3,
       1 + 1025 + 1025, 4},
      {"the body restarts a fade-out on every pass", {}, {}, cat({{0xA6, 0x05}, note(60, 12, 10)}), true, 2,
       2 + 1026, 2},
      {"a body too short for a slow fade", {"-F1"}, {}, note(60, 4, 2), true, 2, 2 + 1026, 2},
      {"a body that takes no time", {}, note(60, 48, 40), {0xB9, 100}, true, 2, 0, 8},
      // A finished fade ends the track at once.
      {"a long delay still counting restarts the fade, which then ends", {"-D7000"}, {}, note(60, 6, 4), false,
       2, -1, 0},
      {"a fade that ends by the defaults", {}, {}, note(60, 96, 80), false, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZmdBuilder b;
    b.track(9, cat({{0xB6, 27}, c.before, loop_start(), c.body, loop_end(), note(72, 48, 40)}));
    ConvertResult r = convert(b.build(), c.switches);
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_EQ(smf_problem(r.midi), "");
    EXPECT_EQ(count_of(r.messages, warning), c.warned ? 1 : 0);
    // The warning names [loop] itself.
    EXPECT_EQ(count_of(r.messages, "[loop]") - count_of(r.messages, warning), c.loop_texts);
    EXPECT_EQ(count_of(r.messages, "\nWarning"), c.warned ? 1 : 0);
    EXPECT_EQ(count_of(r.messages, "Error"), 0);
    std::vector<std::string> ev = r.events(1);
    if (c.passes >= 0) {
      EXPECT_EQ(int(times_of(ev, "On 60 127").size()) - int(!c.before.empty()), c.passes);
    }
    // Nothing after the loop is played.
    EXPECT_TRUE(times_of(ev, "On 72 127").empty());
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(end_time(ev) - std::stoi(ev[ev.size() - 2]), c.end_gap);
    if (c.warned) {
      EXPECT_EQ(r.messages.find(warning) + warning.size(), r.messages.find("done.\n"));
    }
  }
}

}  // namespace
