// -J as a user sees it: every track's endless loop is played as often as the
// longest track needs, and the remainder delays the closing fade, so that all
// tracks fade out together.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/messages.h"
#include "whole_song.h"

using namespace kelvo::internal;

namespace {

using namespace whole_song;

// Track 1: [do] at 192, a body of 768 clocks that starts with note 72.
Bytes long_loop_track() {
  return cat({volume(100), note(48, 192, 180), loop_start(), note(72, 96, 90), notes(7, 64, 96, 90),
              loop_end()});
}
// Track 2: [do] at 0, a body of 384 clocks that starts with note 60.
Bytes short_loop_track() {
  return cat({volume(100), loop_start(), note(60, 96, 90), notes(3, 62, 96, 90), loop_end()});
}

Bytes song_of(std::initializer_list<Bytes> tracks) {
  ZmdBuilder b;
  uint8_t channel = 9;
  for (const Bytes& t : tracks) b.track(channel++, t);
  return b.build();
}

std::string progress(int channel) {
  return format_text(msg::kMidiConverting, channel) + msg::kDoText + msg::kLoopText + msg::kTrackDone;
}

// The default fade (speed 10) lowers the level by one every 12.8 clocks:
// the first step (level 127, volume 99) comes on the 13th fading clock, and
// the volume reaches 0 at level 1, on fading clock 1626.
constexpr int kFirstFadeStep = 12;
constexpr int kSilentStep = 1625;

TEST(LoopFitWholeSong, FitsEveryLoopToTheLongestTrack) {
  Bytes song = song_of({long_loop_track(), short_loop_track()});
  ConvertResult r = convert(song, {"-J"});
  ASSERT_EQ(r.status, 0) << r.messages;
  ASSERT_EQ(smf_problem(r.midi), "");
  // Both tracks are converted twice; the adjustment is announced once.
  std::string first_pass = progress(1) + progress(2);
  EXPECT_EQ(r.messages, std::string(msg::kBanner) + msg::kAdjustLoopsOn + first_pass +
                            msg::kAdjustingLoops + first_pass + msg::kCompleted);

  // target 1728 = 768 * 2 + 192. Track 1: (1728 - 192) / 768 = 2 passes,
  // no delay; track 2: 1728 / 384 = 4 passes, 1728 mod 384 = 192 clocks of
  // delay. Both fades start at 1728.
  std::vector<std::string> t1 = r.events(1), t2 = r.events(2);
  std::vector<int> passes1, passes2;
  for (int t : times_of(t1, "On 72 127")) if (t < 1728) passes1.push_back(t);
  for (int t : times_of(t2, "On 60 127 ch1")) if (t < 1728) passes2.push_back(t);
  EXPECT_EQ(passes1, (std::vector<int>{192, 960}));
  EXPECT_EQ(passes2, (std::vector<int>{0, 384, 768, 1152, 1536}));  // the fifth pass waits out the delay

  for (const auto& [events, ch] : {std::pair{t1, std::string()}, std::pair{t2, std::string(" ch1")}}) {
    EXPECT_EQ(times_of(events, "CC 7 100" + ch), std::vector<int>{0});
    EXPECT_EQ(times_of(events, "CC 7 99" + ch), std::vector<int>{1728 + kFirstFadeStep});
    EXPECT_EQ(times_of(events, "CC 7 0" + ch), std::vector<int>{1728 + kSilentStep});
  }
}

TEST(LoopFitWholeSong, EachTrackIsConvertedAsWithItsOwnLoopCountAndDelay) {
  // The second pass gives track 1 loop count 2 and fade delay 0, track 2
  // loop count 4 and fade delay 192: the same chunks as converting each
  // track alone with those switches.
  ConvertResult fitted = convert(song_of({long_loop_track(), short_loop_track()}), {"-J"});
  ZmdBuilder alone1, alone2;
  alone1.track(9, long_loop_track());
  alone2.track(10, short_loop_track());
  ConvertResult one = convert(alone1.build(), {"-l2", "-d0"});
  ConvertResult two = convert(alone2.build(), {"-l4", "-d192"});
  ASSERT_EQ(fitted.status, 0);
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(two.status, 0);
  std::vector<Bytes> f = chunks_of(fitted.midi), a = chunks_of(one.midi), b = chunks_of(two.midi);
  ASSERT_EQ(f.size(), 3u);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(f[1], a[1]);
  EXPECT_EQ(f[2], b[1]);

  // Without -J the short track fades after its own two passes.
  ConvertResult plain = convert(song_of({long_loop_track(), short_loop_track()}));
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(times_of(plain.events(2), "CC 7 99 ch1"), std::vector<int>{768 + kFirstFadeStep});
  EXPECT_EQ(times_of(plain.events(1), "CC 7 99"), std::vector<int>{192 + 1536 + kFirstFadeStep});
}

TEST(LoopFitWholeSong, TheSecondPassRecordsEverySendWaitTempoAndMarkOnce) {
  // Both loops start at 192 on their own clocks and last 192 clocks, so -J
  // keeps loop count 2 and delay 0 for both: the file must be the one
  // written without -J, with one wait, one tempo change and one cut.
  ZmdBuilder b;
  b.track(9, cat({volume(100), note(60, 96, 90), send_to(1), mark_at(), note(61, 96, 90), loop_start(),
                  notes(2, 62, 96, 90), loop_end()}));
  b.track(10, cat({volume(100), note(48, 48, 40), wait_here(), tempo(100), note(50, 144, 130), mark_at(),
                   loop_start(), notes(2, 52, 96, 90), loop_end()}));
  Bytes song = b.build();
  ConvertResult fitted = convert(song, {"-J"});
  ConvertResult plain = convert(song);
  ASSERT_EQ(fitted.status, 0);
  ASSERT_EQ(plain.status, 0);
  EXPECT_NE(fitted.messages.find(msg::kAdjustingLoops), std::string::npos);
  EXPECT_EQ(fitted.midi, plain.midi);
  // The wait ends at 96 (48 clocks late) and the tempo lands there; the
  // marks at 96 and 192 + 48 then cut 96..240, which puts a cue point
  // before the tempo and ends the conductor with the cut.
  EXPECT_EQ(plain.events(0), (std::vector<std::string>{"96 Meta 07 5B405D", "96 Meta 51 0927C0", "96 End"}));
  std::vector<std::string> one = plain.events(1);
  EXPECT_EQ(std::count(one.begin(), one.end(), "96 Meta 07 5B405D"), 1);
}

TEST(LoopFitWholeSong, WithoutAnyLoopNothingIsAdjusted) {
  Bytes song = song_of({notes(4, 60, 48, 40), notes(2, 67, 96, 90)});
  ConvertResult fitted = convert(song, {"-J"});
  ConvertResult plain = convert(song);
  ASSERT_EQ(fitted.status, 0);
  ASSERT_EQ(plain.status, 0);
  std::string tracks = format_text(msg::kMidiConverting, 1) + msg::kTrackDone +
                       format_text(msg::kMidiConverting, 2) + msg::kTrackDone;
  EXPECT_EQ(fitted.messages, std::string(msg::kBanner) + msg::kAdjustLoopsOn + tracks + msg::kCompleted);
  EXPECT_EQ(fitted.midi, plain.midi);
}

}  // namespace
