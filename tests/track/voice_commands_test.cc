/*
 * Runs short command byte strings through a fixture track and checks what the voice commands leave
 * behind: decoded events, console text, the read position and the track state. Tests that depend
 * on earlier state seed it before run(), because the commands act on it as they are played. The
 * tables cover plain event output, volume under a fade, and velocity; separate tests cover the
 * pending delta, bend arithmetic and the release mode. Much of the checking is about ranges: which
 * values are clamped, which wrap, and which are only cut to seven bits on output.
 */
#include "command_fixture.h"
#include "base/messages.h"

using namespace kelvo::internal;

namespace {

struct EventCase {
  const char* what;
  Bytes commands;
  Events events;
};

TEST(VoiceCommands, WriteTheirEventsOnTheTrackChannel) {
  // The limits differ by command. Relative pan clamps its sum: 100 + 200 gives 127, then 127 - 200
  // gives 0. A direct pan of 90H is only masked, giving 16. The channel is the argument minus 9 in
  // four bits, so 0BH gives 2 and 05H gives -4, which is 12.
  const EventCase cases[] = {
      {"program change is the argument minus one", {0xA0, 0x05}, {"0 Prog 4"}},
      {"program 0 would write FFH: only seven bits go out", {0xA0, 0x00}, {"0 Prog 127"}},
      {"damper on and off", {0xA7, 0x01, 0xA7, 0x00}, {"0 CC 64 127", "0 CC 64 0"}},
      {"bend range", {0xA8, 0x0C}, {"0 CC 100 0", "0 CC 101 0", "0 CC 6 12"}},
      {"key on without duration uses the velocity", {0xAD, 0x3C}, {"0 On 60 127"}},
      {"volume off", {0xB0}, {"0 CC 7 0"}},
      {"fixed pans and pan", {0xB1, 0xB2, 0xB3, 0xB4, 0x20},
       {"0 CC 10 0", "0 CC 10 127", "0 CC 10 64", "0 CC 10 32"}},
      {"relative pan stops at 127 and 0", {0xB4, 0x64, 0xC8, 0x64, 0xC9, 0xC8},
       {"0 CC 10 100", "0 CC 10 127", "0 CC 10 0"}},
      {"pan above 127 goes out in seven bits", {0xB4, 0x90}, {"0 CC 10 16"}},
      {"controller", {0xB5, 0x0B, 0x50}, {"0 CC 11 80"}},
      {"controller bytes above 127 go out in seven bits", {0xB5, 0x85, 0x90}, {"0 CC 5 16"}},
      {"non-registered parameter skips FFH", {0xD2, 0x01, 0xFF, 0x03, 0x04},
       {"0 CC 99 1", "0 CC 6 3", "0 CC 38 4"}},
      {"bank select skips FFH", {0xD3, 0xFF, 0x02}, {"0 CC 32 2"}},
      {"direct key on and key off", {0xFD, 0x3C, 0x50, 0xFC, 0x3C, 0x40}, {"0 On 60 80", "0 Off 60"}},
      {"channel command counts like the channel byte", {0xA3, 0x0B, 0xAD, 0x3C}, {"0 On 60 127 ch2"}},
      {"channel outside 9..24 wraps into 0..15", {0xA3, 0x05, 0xB0}, {"0 CC 7 0 ch12"}},
      {"relative bends", {0x96, 0x00, 0x40, 0x97, 0x00, 0x80}, {"0 Bend 64", "0 Bend -64"}},
      {"absolute bend uses the last two bytes", {0xD1, 0x12, 0x34, 0xFF, 0xC0}, {"0 Bend -64"}},
      {"F0H writes nothing", {0xF0}, {}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh track for each row keeps the channel, pan and running status of one case out of the
    // next.
    CommandTrack t;
    t.run(c.commands);
    EXPECT_EQ(t.events(), c.events);
    // Ending exactly at the end mark shows that each command took its right number of argument
    // bytes, even where it wrote no event.
    EXPECT_EQ(t.ts.read_pos, t.end_mark());
  }
}

// The waiting delta is spent by the first event and then cleared, so the second event gets delta 0
// and lands at the same time, 30.
TEST(VoiceCommands, FirstEventCarriesThePendingDelta) {
  CommandTrack t;
  t.ts.pending_delta = 30;
  t.run({0xB5, 0x0B, 0x50, 0xB5, 0x0B, 0x51});
  EXPECT_EQ(t.events(), (Events{"30 CC 11 80", "30 CC 11 81"}));
  EXPECT_EQ(t.ts.pending_delta, 0);
  // Running status: the second controller goes out without its status byte.
  EXPECT_EQ(t.written(), (Bytes{30, 0xB0, 0x0B, 0x50, 0x00, 0x0B, 0x51}));
}

TEST(VoiceCommands, BendSumIsClampedAndRepeatsAreLeftOut) {
  CommandTrack t;
  t.ts.slide.slide_mode = 1;
  t.ts.bend_slide_offset = 300;
  // Every bit is set beforehand so that the one bit cleared by the run, 04H, shows up in FBH.
  t.ts.modulation_enables = 0xFF;
  t.run({0xD1, 0x00, 0x00, 0x1F, 0xF0, 0x96, 0x00, 0x10, 0x96, 0x00, 0x10});
  // The stored base keeps the unclamped sum, 1FF0H + 10H + 10H; only the written value is limited.
  // The first event being 8176 also shows that the slide offset of 300 was not added.
  EXPECT_EQ(t.ts.bend_base, 0x2010);
  // 1FF0H, then 2000H clamped to 8191; 2010H clamps to the same value.
  EXPECT_EQ(t.events(), (Events{"0 Bend 8176", "0 Bend 8191"}));
  EXPECT_EQ(t.ts.bend_slide_offset, 0);
  EXPECT_EQ(t.ts.slide.slide_mode, 0);
  EXPECT_EQ(t.ts.modulation_enables, 0xFB);
}

// The base wraps before the clamp: 7FF0H + 20H is 8010H, which is -32752 as a signed value, so the
// bend jumps to the lower limit instead of staying at the upper one.
TEST(VoiceCommands, RelativeBendWrapsInSixteenBits) {
  CommandTrack t;
  t.ts.bend_base = 0x7FF0;
  t.run({0x96, 0x00, 0x20});
  EXPECT_EQ(t.ts.bend_base, static_cast<int16_t>(0x8010));
  EXPECT_EQ(t.events(), (Events{"0 Bend -8192"}));
}

// One row holds the state seeded before the run, the commands, and the state expected after it.
struct VolumeCase {
  const char* what;
  int16_t volume;
  int8_t fade_state;
  uint8_t fade_kind;
  int16_t fade_level;
  Bytes commands;
  Events events;
  const char* console;
  int16_t volume_after;
  int16_t level_after;
  uint16_t fraction_after;
};

// Level 128 is full volume. Only a running fade of kind 0 scales the output: 127 - 27 = 100, and
// 100 * 64 / 128 = 50, while the stored volume stays 100. In the other cases the command puts the
// level back to 128 and the fraction to 0.
TEST(VolumeCommands, ClampAndScaleByARunningVolumeFade) {
  const VolumeCase cases[] = {
      {"above 127 is clamped with a note", 100, 0, 0, 128, {0xAA, 30}, {"0 CC 7 127"}, "[V>127]", 127, 128, 0},
      {"below 0 is clamped silently", 100, 0, 0, 128, {0xAB, 200}, {"0 CC 7 0"}, "", 0, 128, 0},
      {"B6H counts down from 127", 50, 0, 0, 128, {0xB6, 27}, {"0 CC 7 100"}, "", 100, 128, 0},
      {"volume fade at level 64 halves it", 50, -1, 0, 64, {0xB6, 27}, {"0 CC 7 50"}, "", 100, 64, 77},
      {"fading in from -1 writes 0", 50, 1, 0, -1, {0xB6, 0}, {"0 CC 7 0"}, "", 127, -1, 77},
      {"master-volume fade restarts the level", 50, -1, 1, 64, {0xB6, 27}, {"0 CC 7 100"}, "", 100, 128, 0},
      {"no fade restarts the level", 50, 0, 0, 64, {0xB6, 27}, {"0 CC 7 100"}, "", 100, 128, 0},
      {"an unchanged value is left out", 100, 0, 0, 128, {0xAA, 0, 0xAB, 0}, {"0 CC 7 100"}, "", 100, 128, 0},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTrack t;
    t.ts.volume = c.volume;
    t.ts.fade.fade_state = c.fade_state;
    t.ts.fade.fade_kind = c.fade_kind;
    t.ts.fade.fade_level = c.fade_level;
    // A nonzero start value tells a fraction that was kept (77) from one that was reset (0).
    t.ts.fade.fade_fraction = 77;
    t.run(c.commands);
    EXPECT_EQ(t.events(), c.events);
    EXPECT_EQ(t.console(), c.console);
    EXPECT_EQ(t.ts.volume, c.volume_after);
    EXPECT_EQ(t.ts.fade.fade_level, c.level_after);
    EXPECT_EQ(t.ts.fade.fade_fraction, c.fraction_after);
  }
}

struct VelocityCase {
  const char* what;
  Bytes commands;
  int16_t velocity;
  int16_t base_velocity;
  std::string console;
};

// B9H, CAH and CBH set both the velocity and its base, while D9H, DAH and DBH change the velocity
// alone. DAH and DBH count from the base: after B9H 100 and D9H 10, DBH 30 gives 100 - 30 = 70.
TEST(VelocityCommands, ClampWithTheirNotes) {
  const VelocityCase cases[] = {
      {"B9H above 127", {0xB9, 200}, 127, 127, "[U>127]"},
      {"DAH past 127 from the base", {0xB9, 200, 0xDA, 10}, 127, 127, "[U>127][U>127]"},
      {"84H restores the base", {0xB9, 80, 0xD9, 32, 0x84}, 80, 80, ""},
      {"D9H leaves the base", {0xB9, 80, 0xD9, 32}, 32, 80, ""},
      {"CAH raises both", {0xB9, 80, 0xCA, 20}, 100, 100, ""},
      {"CAH past 127", {0xB9, 112, 0xCA, 32}, 127, 127, "[U>127]"},
      {"CBH below 0", {0xB9, 16, 0xCB, 32}, 0, 0, "[U<0]"},
      {"DBH below 0 from the base", {0xB9, 16, 0xD9, 100, 0xDB, 32}, 0, 16, "[U<0]"},
      {"DBH from the base, not the velocity", {0xB9, 100, 0xD9, 10, 0xDB, 30}, 70, 100, ""},
      // Only the clamp of the command's own direction applies.
      {"CBH keeps a D9H value above 127", {0xD9, 200, 0xCB, 10}, 190, 190, ""},
  };
  for (const VelocityCase& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTrack t;
    t.run(c.commands);
    EXPECT_EQ(t.ts.velocity, c.velocity);
    EXPECT_EQ(t.ts.base_velocity, c.base_velocity);
    EXPECT_EQ(t.console(), c.console);
  }
}

TEST(VelocityCommands, NotesUseTheCurrentVelocity) {
  CommandTrack t;
  // D9H 32 lasts until 84H brings back the base of 100. The last note goes out as 200 - 128 = 72.
  t.run({0xB9, 100, 0xAD, 60, 0xD9, 32, 0xAD, 62, 0x84, 0xAD, 64, 0xD9, 200, 0xAD, 65});
  // A velocity of 200 would be a status byte in the file: seven bits go out.
  EXPECT_EQ(t.events(), (Events{"0 On 60 100", "0 On 62 32", "0 On 64 100", "0 On 65 72"}));
}

// The argument is stored as the release mode either way. With a release limit of -1 it is also
// copied to omit_key_off and the console note is not printed.
TEST(ReleaseModeCommand, NotesOrOmitsKeyOffsByTheSwitch) {
  {
    CommandTrack t;
    t.run({0xAC, 5});
    EXPECT_EQ(t.ts.release_mode, 5);
    EXPECT_EQ(t.ts.omit_key_off, 0);
    EXPECT_EQ(t.console(), "[@R]");
  }
  {
    CommandTrack t;
    // The limit has to be in place before run(), since the command reads it when it is played.
    t.in.release_limit = -1;
    t.run({0xAC, 5});
    EXPECT_EQ(t.ts.release_mode, 5);
    EXPECT_EQ(t.ts.omit_key_off, 5);
    EXPECT_EQ(t.console(), "");
  }
}

}  // namespace
