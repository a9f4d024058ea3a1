/*
 * Plays notes and rests through a NoteRig and compares the MIDI events that come out with lists
 * worked out by hand, for slides, pitch and amplitude LFOs, step tables, user waves and fades.
 * Each test sets parameters on the rig, calls note() or rest(), then reads the result as text
 * lines of the form "time event" or as raw bytes. Time runs on across calls on one rig, so a
 * second note starts where the step of the first ended. Some tests also look at the engine state
 * left behind, because the next note builds on it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "note_rig.h"
#include "shaping/engine_state.h"

using namespace kelvo::internal;

namespace {

using Events = std::vector<std::string>;

std::string at(int32_t t, const std::string& what) { return std::to_string(t) + " " + what; }
// The value is signed and relative to the centre, so 0 is no bend.
std::string bend(int32_t t, int v) { return at(t, "Bend " + std::to_string(v)); }
std::string cc(int32_t t, int number, int v) {
  return at(t, "CC " + std::to_string(number) + " " + std::to_string(v));
}

// The clocks of a list of "time ..." lines.
std::vector<int> times(const Events& ev) {
  // std::stoi stops at the first character that is not a digit, so "13 Bend 113" gives 13.
  std::vector<int> out;
  for (const std::string& e : ev) out.push_back(std::stoi(e));
  return out;
}

TEST(Portamento, BendsOncePerClockFromTheNoteStart) {
  NoteRig r;
  r.slide.slide_mode = 1;
  r.slide.slide_amount = 100;
  r.note(60, 48, 48);
  Events want = {bend(0, 0), "0 On 60 100"};
  // The note covers clocks 0 to 47, so the last bend is 4700 at clock 47; clock 48 belongs to the
  // release.
  for (int k = 1; k <= 47; ++k) want.push_back(bend(k, 100 * k));
  want.push_back("48 Off 60");
  EXPECT_EQ(r.body(), want);
  std::vector<uint8_t> b = r.bytes();
  // The note start takes the first 8 bytes, a bend and a note-on of 4 bytes each. The next event
  // is delta 1, status E0 and the value 8192 + 100 in two 7-bit halves, low half first: 64H, 40H.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12),
            (std::vector<uint8_t>{0x01, 0xE0, 0x64, 0x40}));
  EXPECT_EQ(r.bend_slide_offset, 0) << "the slide is cleared after an untied note";
}

TEST(Portamento, BendIntervalSpacesTheWritesAndTheLastClockAlwaysWrites) {
  NoteRig r;
  r.slide.slide_mode = 1;
  r.slide.slide_amount = 100;
  r.bend_interval = 4;
  r.note(60, 46, 46);
  Events want = {bend(0, 0)};
  // With an interval of 4 the writes fall on the fourth clock of each group: 3, 7 and so on up to
  // 43. Clock 45 is the last of the 46 and is written although its group is incomplete, so the
  // slide still reaches its final value. The slide itself advances on every clock, which is why
  // each value is still 100 times its time.
  for (int t = 3; t <= 43; t += 4) want.push_back(bend(t, 100 * t));
  want.push_back(bend(45, 4500));
  EXPECT_EQ(only(r.body(), "Bend"), want);
}

// A slide mode that is neither portamento nor automatic bend (C7H can bring
// back any even mode of E1H) runs with the raw 16-bit fine part, so the
// fraction only ever grows: over a long note it passes 32 bits and wraps.
TEST(Portamento, FractionOfAnUnusualModeWrapsOverALongNote) {
  NoteRig r;
  r.slide.slide_mode = 4;
  r.slide.slide_amount = 1;
  r.slide.slide_fine = 60000;
  // The fine part adds up to 60000 * 65534, about 3.9 billion, which is beyond a signed 32-bit
  // range. The bends on the way are not compared; what matters is that the note still ends at its
  // proper time.
  r.note(60, 65534, 65534);
  Events ev = r.body();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back(), "65534 Off 60");
}

TEST(AutomaticBend, StartsFromTheStartValueAndSlidesAfterItsDelay) {
  NoteRig r;
  r.slide.slide_mode = 2;
  // The field is an unsigned 16-bit one, so the negative start value is stored as its two's
  // complement, 64853.
  r.slide.slide_amount = static_cast<uint16_t>(-683);  // start one semitone down
  r.slide.slide_fine = 683;                            // back to the note by the step end
  r.slide.slide_delay = 12;
  r.note(60, 48, 48);
  Events ev = r.body();
  ASSERT_GE(ev.size(), 6u);
  EXPECT_EQ(ev[0], bend(0, 0));
  EXPECT_EQ(ev[1], bend(0, -683)) << "the start value sounds before the slide";
  EXPECT_EQ(ev[2], "0 On 60 100");
  EXPECT_EQ(ev[3], bend(13, -665));  // 683 over 36 clocks: 18 + 249/256 a clock
  // By clock 47 the slide has made 35 steps of 18 + 249/256, which is 664 after dropping the
  // fraction, and -683 + 664 is -19. The step that would bring it back to 0 falls on clock 48,
  // after the last write.
  EXPECT_EQ(ev[ev.size() - 2], bend(47, -19));
  EXPECT_EQ(ev.back(), "48 Off 60");
  // The base keeps the start value; the distance slid is not folded into it.
  EXPECT_EQ(r.bend_base, -683);
}

TEST(AutomaticBend, WithoutDelayTheStartValueComesWithTheFirstClock) {
  NoteRig r;
  r.slide.slide_mode = -2;
  r.slide.slide_amount = 0;
  // 48 units over a 48-clock step make exactly 1 a clock, so the value equals the time. With a
  // start value of 0 no second bend is written before the note-on, unlike in the delayed case
  // above.
  r.slide.slide_fine = 48;  // rises 1 a clock
  r.note(60, 48, 48);
  Events ev = r.body();
  EXPECT_EQ(ev[0], bend(0, 0));
  EXPECT_EQ(ev[1], "0 On 60 100");
  EXPECT_EQ(ev[2], bend(1, 1));
  EXPECT_EQ(ev[ev.size() - 2], bend(47, 47));
}

TEST(PitchLfo, TriangleSwingsBetweenPlusAndMinusDepth) {
  NoteRig r;
  r.modulation_enables = kEnablePitchLfo;
  r.pitch.pm_mode = 2;  // raw bend units
  r.pitch.pm_depth = 683;
  // The speed is a quarter of the period: from 0 to the peak takes 6 clocks, and a full swing 24.
  // One clock moves 683 / 6 = 113.8, cut to 113, and the peaks alternate at clocks 6, 18, 30 and
  // 42.
  r.pitch.pm_speed = 6;
  r.pitch.pm_wave = 2;
  r.note(60, 48, 48);
  Events bends = only(r.body(), "Bend");
  ASSERT_EQ(bends.size(), 48u) << "the note start and one bend on every later clock";
  EXPECT_EQ(bends[1], bend(1, 113));
  EXPECT_EQ(bends[6], bend(6, 683));
  EXPECT_EQ(bends[18], bend(18, -683));
  EXPECT_EQ(bends[30], bend(30, 683));
  EXPECT_EQ(bends[42], bend(42, -683));
}

TEST(PitchLfo, BendIntervalFourWritesEveryFourthClockAndTheLast) {
  NoteRig r;
  r.modulation_enables = kEnablePitchLfo;
  r.pitch.pm_mode = 2;
  r.pitch.pm_depth = 683;
  r.pitch.pm_speed = 6;
  r.bend_interval = 4;
  r.note(60, 46, 46);
  // The same time grid as for the portamento: an LFO value that changes on every clock is still
  // written on every fourth one and on the last.
  std::vector<int> want = {0};
  for (int t = 3; t <= 43; t += 4) want.push_back(t);
  want.push_back(45);
  EXPECT_EQ(times(only(r.body(), "Bend")), want);
}

TEST(PitchLfo, DepthInSixtyFourthsOfASemitoneIsScaled) {
  NoteRig r;
  r.modulation_enables = kEnablePitchLfo;
  r.pitch.pm_mode = 1;
  r.pitch.pm_depth = 64;  // one semitone
  r.note(60, 12, 12);
  // Scaling 64/64 of a semitone gives 682, one less than the 683 used as a raw depth in the other
  // tests, because a semitone is 8192 / 12 = 682.67 units and the fraction is dropped.
  EXPECT_EQ(only(r.body(), "Bend")[6], bend(6, 682));
}

TEST(PitchLfo, SawtoothSquareAndDelay) {
  {
    NoteRig r;
    r.modulation_enables = kEnablePitchLfo;
    r.pitch.pm_mode = 2;
    r.pitch.pm_depth = 683;
    r.pitch.pm_speed = 3;
    r.pitch.pm_wave = 0;
    r.note(60, 12, 12);
    Events b = only(r.body(), "Bend");
    EXPECT_EQ(b[6], bend(6, 683));
    // From -683 the wave has already climbed one step of 113 by this clock, hence -570.
    EXPECT_EQ(b[7], bend(7, -570)) << "jumps to -depth and rises again";
  }
  {
    NoteRig r;
    r.modulation_enables = kEnablePitchLfo;
    r.pitch.pm_mode = 2;
    r.pitch.pm_depth = 100;
    r.pitch.pm_speed = 4;
    r.pitch.pm_wave = 1;
    r.note(60, 24, 24);
    // The square changes every 8 clocks, twice its speed of 4, and a bend that equals the last one
    // is not written again. So 24 clocks give three events, and the first 8 clocks stay at the
    // centre.
    EXPECT_EQ(only(r.body(), "Bend"), (Events{bend(0, 0), bend(8, 100), bend(16, -100)}));
  }
  {
    NoteRig r;
    r.modulation_enables = kEnablePitchLfo;
    r.pitch.pm_mode = 2;
    r.pitch.pm_depth = 683;
    r.pitch.pm_delay = 12;
    r.note(60, 16, 16);
    Events b = only(r.body(), "Bend");
    // Clock 12 still has the value 0, which is already in effect, so the first event is the first
    // step at clock 13.
    EXPECT_EQ(b[1], bend(13, 113)) << "the LFO starts at its delay";
  }
}

TEST(PitchLfo, ModulationWheelModeWritesTheDepthAfterTheDelayOnEveryNote) {
  NoteRig r;
  r.modulation_enables = kEnablePitchLfo;
  r.pitch.pm_mode = 0;
  r.pitch.pm_depth = 64;
  r.pitch.pm_delay = 24;
  r.note(60, 48, 48);
  r.note(62, 48, 48);
  // The wheel is set back to 0 at each note start and raised to the depth 24 clocks later: 48 + 24
  // = 72 for the second note. That note has no bend event because the bend is still 0 from the
  // first.
  EXPECT_EQ(r.body(), (Events{bend(0, 0), cc(0, 1, 0), "0 On 60 100", cc(24, 1, 64), "48 Off 60",
                              cc(48, 1, 0), "48 On 62 100", cc(72, 1, 64), "96 Off 62"}));
}

TEST(PitchLfo, SwitchedOffItWritesNothing) {
  NoteRig r;
  r.pitch.pm_mode = 2;
  r.pitch.pm_depth = 683;  // enable bit 0 clear
  r.note(60, 48, 48);
  EXPECT_EQ(r.body(), (Events{bend(0, 0), "0 On 60 100", "48 Off 60"}));
}

TEST(AmpLfo, ControllerModeWritesRestValueThenDepthAfterTheDelay) {
  NoteRig r;
  r.modulation_enables = kEnableAmpLfo;
  r.amp.am_mode = 0;
  r.amp.am_rest_value = 100;
  r.amp.am_depth = 80;
  r.amp.am_delay = 12;
  r.amp.am_controller = 11;
  r.note(60, 48, 48);
  // In this mode the depth is written as an absolute controller value at the delay clock itself,
  // 12, and is neither added to the rest value nor followed by a wave.
  EXPECT_EQ(r.body(),
            (Events{bend(0, 0), cc(0, 11, 100), "0 On 60 100", cc(12, 11, 80), "48 Off 60"}));
}

TEST(AmpLfo, TriangleFallsFromTheCentreAndRisesBack) {
  NoteRig r;
  r.modulation_enables = kEnableAmpLfo;
  r.amp.am_mode = 1;
  r.amp.am_depth = 24;
  r.amp.am_center = 100;
  r.amp.am_speed = 6;  // down over 12 clocks, up over 12
  r.note(60, 24, 24);
  Events ev = only(r.body(), "CC 11");
  EXPECT_EQ(ev.front(), cc(0, 11, 100));
  // The value falls by 24 / 12 = 2 a clock, reaching 100 - 24 = 76 at clock 12. Every clock writes
  // one event here, so the index equals the time. On the way back clock 23 is one step short of
  // the centre, at 98.
  EXPECT_EQ(ev[12], cc(12, 11, 76));
  EXPECT_EQ(ev.back(), cc(23, 11, 98));
}

TEST(StepTables, PressureTableSuppressesARepeatedValue) {
  NoteRig r;
  r.modulation_enables = kEnablePressure;
  r.tables.pressure_count = 1;
  const int16_t table[8] = {10, 20, 20, 30, 30, 30, 30, 30};
  for (int i = 0; i < 8; ++i) r.tables.pressure_table[i] = table[i];
  r.note(60, 64, 64);
  // Eight entries over 64 clocks put a point every 8 clocks. The second 20, due at clock 16, and
  // the 30s after clock 24 equal the last value written and are left out.
  EXPECT_EQ(only(r.body(), "Press"), (Events{"0 Press 10", "8 Press 20", "24 Press 30"}));
  EXPECT_EQ(r.ctx.shaping.last_pressure, 30);
}

TEST(StepTables, ControllerModeTablesWriteAtTheTimePoints) {
  NoteRig r;
  r.modulation_enables = kEnablePitchLfo | kEnableAmpLfo;
  r.tables.pm_count = 1;
  r.tables.am_count = 1;
  const int16_t pm[8] = {0, 10, 20, 30, 40, 50, 60, 70};
  const int16_t am[8] = {100, 90, 90, 80, 70, 60, 50, 40};
  for (int i = 0; i < 8; ++i) r.tables.pm_table[i] = pm[i], r.tables.am_table[i] = am[i];
  r.note(60, 16, 16);  // points every 2 clocks
  Events ev = r.body();
  // The space after the number keeps controller 11 out of the match for controller 1.
  EXPECT_EQ(only(ev, "CC 1 "), (Events{cc(0, 1, 0), cc(2, 1, 10), cc(4, 1, 20), cc(6, 1, 30),
                                       cc(8, 1, 40), cc(10, 1, 50), cc(12, 1, 60), cc(14, 1, 70)}));
  EXPECT_EQ(only(ev, "CC 11"), (Events{cc(0, 11, 100), cc(2, 11, 90), cc(6, 11, 80), cc(8, 11, 70),
                                       cc(10, 11, 60), cc(12, 11, 50), cc(14, 11, 40)}));
}

// One way for a three-sample wave to go on after its last sample, with the events expected from
// the pitch LFO and the amplitude LFO. Mode 0 stops, mode 1 jumps back to loop_pos, and mode 2
// turns round at both ends. With loop_pos 1, mode 1 plays 100, 200, 300, 200, 300 and so on.
struct WaveCase {
  uint8_t end_mode;
  int32_t loop_pos;
  Events bends;
  Events amp;
};

TEST(UserWaves, PlayEachEndMode) {
  const WaveCase cases[] = {
      {0, 0, {bend(0, 100), bend(2, 200), bend(4, 300)}, {cc(0, 11, 74), cc(4, 11, 84)}},
      {1,
       1,
       {bend(0, 100), bend(2, 200), bend(4, 300), bend(6, 200), bend(8, 300), bend(10, 200),
        bend(12, 300), bend(14, 200)},
       {cc(0, 11, 74), cc(4, 11, 84), cc(6, 11, 94), cc(8, 11, 84), cc(10, 11, 94), cc(12, 11, 84),
        cc(14, 11, 94)}},
      {2,
       0,
       {bend(0, 100), bend(2, 200), bend(4, 300), bend(6, 200), bend(8, 100), bend(10, 200),
        bend(12, 300), bend(14, 200)},
       {cc(0, 11, 74), cc(4, 11, 84), cc(6, 11, 94), cc(8, 11, 84), cc(10, 11, 74), cc(12, 11, 84),
        cc(14, 11, 94)}},
  };
  for (const WaveCase& c : cases) {
    NoteRig r;
    add_wave(r, 8, c.end_mode, c.loop_pos, {100, 200, 300});
    // The amplitude samples are added to the centre of 64, so 10, 20 and 30 come out as 74, 84 and
    // 94. The depth of 10 does not multiply them.
    add_wave(r, 9, c.end_mode, c.loop_pos, {10, 20, 30});
    r.modulation_enables = kEnablePitchLfo | kEnableAmpLfo;
    r.pitch.pm_mode = 2;
    r.pitch.pm_depth = 1;
    r.pitch.pm_speed = 2;
    r.pitch.pm_wave = 8;
    r.amp.am_mode = 1;
    r.amp.am_depth = 10;
    r.amp.am_center = 64;
    r.amp.am_speed = 2;
    r.amp.am_wave = 9;
    r.note(60, 16, 16);
    Events ev = r.body();
    Events bends = only(ev, "Bend");
    bends.erase(bends.begin());  // the note-start bend
    EXPECT_EQ(bends, c.bends) << "end mode " << int(c.end_mode);
    Events amp = only(ev, "CC 11");
    // The note start writes the rest value the LFO was reset to; the wave
    // follows one sample late.
    EXPECT_EQ(amp.front(), cc(0, 11, 127));
    amp.erase(amp.begin());
    EXPECT_EQ(amp, c.amp) << "end mode " << int(c.end_mode);
  }
}

TEST(UserWaves, AStoppedWaveHoldsItsLastValueInLaterNotes) {
  NoteRig r;
  add_wave(r, 8, 0, 0, {100, 200, 300});
  add_wave(r, 9, 0, 0, {10, 20, 30});
  r.modulation_enables = kEnablePitchLfo | kEnableAmpLfo;
  // The values in order are delay, depth, speed, sync, wave and mode; they are positional, so they
  // depend on the order of the struct's fields.
  r.pitch = PitchLfoParams{0, 1, 2, 1, 8, 2};  // synced: runs on across notes
  r.amp.am_mode = 1;
  r.amp.am_depth = 10;
  r.amp.am_center = 64;
  r.amp.am_speed = 2;
  r.amp.am_sync = 1;
  r.amp.am_wave = 9;
  r.note(60, 16, 16);
  // Both waves ended during the first note. The second note writes no bend and no controller value
  // since the held ones, 300 and 64 + 30 = 94, have not changed.
  r.note(62, 32, 32);
  Events ev = r.body();
  EXPECT_EQ(ev.back(), "48 Off 62");
  EXPECT_EQ(ev[ev.size() - 2], "16 On 62 100") << "nothing but the notes after the wave ended";
  EXPECT_EQ(r.ctx.shaping.amp_lfo.am_value, 94) << "reads past the end hold the last sample";
  EXPECT_EQ(r.bend_lfo_offset, 300);
}

TEST(UserWaves, AnUnregisteredWaveWritesOnlyTheNoteStartValues) {
  NoteRig r;
  // Waves 20 and 21 are never added to the rig, so both LFOs run on a wave without samples.
  r.modulation_enables = kEnablePitchLfo | kEnableAmpLfo;
  r.pitch = PitchLfoParams{0, 100, 2, 0, 20, 2};
  r.amp.am_mode = 1;
  r.amp.am_depth = 10;
  r.amp.am_center = 64;
  r.amp.am_wave = 21;
  r.note(60, 16, 16);
  EXPECT_EQ(r.body(), (Events{bend(0, 0), cc(0, 11, 127), "0 On 60 100", "16 Off 60"}));
  EXPECT_EQ(r.ctx.shaping.amp_lfo.am_value, 64) << "an empty wave reads 0, the centre";
}

TEST(UserWaves, OneSamplePingPongNeverReadsPastItsSample) {
  NoteRig r;
  add_wave(r, 8, 2, 0, {500});
  r.modulation_enables = kEnablePitchLfo | kEnableAmpLfo;
  r.pitch = PitchLfoParams{0, 1, 1, 0, 8, 2};
  r.amp.am_mode = 1;
  r.amp.am_depth = 10;
  r.amp.am_center = 0;
  r.amp.am_speed = 1;
  r.amp.am_wave = 8;
  r.note(60, 16, 16);
  // With a single sample both turning points are the same place, so the bend stays at 500 for all
  // 16 clocks and is written once.
  EXPECT_EQ(only(r.body(), "Bend"), (Events{bend(0, 0), bend(0, 500)}));
  // The centre 0 plus the sample 500 is clamped to the controller maximum.
  EXPECT_EQ(r.ctx.shaping.amp_lfo.am_value, 127);
}

// The level starts at 128 and loses 20/256 a clock. The 13th clock, at time 12, is the first to
// complete a whole step (13 * 20 = 260), and 100 * 127 / 128 is written as 99. The fifth step
// comes on the last clock and gives 96 again, so the level ends at 123 without another event.
TEST(Fade, FadeOutScalesTheVolumeOnceAVolumeWasWritten) {
  NoteRig r;
  // The fade scales the last volume written, so a volume of 100 has to be put out first; the
  // position must advance by the bytes written or the next event would overwrite them.
  r.out.pos += write_volume(r.ctx.midi, r.out.here(), r.pending_delta, 100, 0);
  r.fade.fade_state = -1;
  r.fade.fade_speed2 = 20;
  r.rest(64, 64);
  EXPECT_EQ(r.events(), (Events{cc(0, 7, 100), cc(12, 7, 99), cc(25, 7, 98), cc(38, 7, 97),
                                cc(51, 7, 96), "64 End"}));
  EXPECT_EQ(r.fade.fade_level, 123);
}

TEST(Fade, WithoutAVolumeWrittenTheLevelMovesSilently) {
  NoteRig r;
  r.fade.fade_state = -1;
  r.fade.fade_speed2 = 20;
  r.rest(64, 64);
  EXPECT_EQ(r.events(), (Events{"64 End"}));
  EXPECT_EQ(r.fade.fade_level, 123);
}

TEST(Fade, DelayHoldsTheFadeBack) {
  NoteRig r;
  r.out.pos += write_volume(r.ctx.midi, r.out.here(), r.pending_delta, 100, 0);
  r.fade.fade_state = -1;
  r.fade.fade_speed2 = 20;
  r.fade.fade_delay = 10;
  r.rest(64, 64);
  // The first step comes at 10 + 12 = 22, the delay added to the time it takes without one.
  EXPECT_EQ(only(r.body(), "CC 7")[1], cc(22, 7, 99));
  EXPECT_EQ(r.fade.fade_delay, 0);
}

TEST(Fade, ReachingZeroPassesTheRestOfTheSpanSilently) {
  NoteRig r;
  r.out.pos += write_volume(r.ctx.midi, r.out.here(), r.pending_delta, 100, 0);
  r.fade.fade_state = -1;
  r.fade.fade_level = 2;
  r.fade.fade_speed2 = 200;
  r.rest(100, 100);
  // At 200/256 a clock the level drops from 2 to 1 at clock 1, and 100 * 1 / 128 already rounds
  // down to 0. The step to level 0 then changes nothing that could be heard, so no second event
  // follows.
  EXPECT_EQ(r.events(), (Events{cc(0, 7, 100), cc(1, 7, 0), "100 End"}));
  EXPECT_EQ(r.fade.fade_level, 0);
}

// The header bytes pick the form of the message, and a header that matches none of the known forms
// writes nothing, though the level still moves. In the first two forms the byte before F7 is a
// checksum over address and value: 40H + 00H + 04H + 7FH is C3H, its low seven bits are 43H, and
// 80H - 43H is 3DH. Unlike controller values, a repeated 7FH is written again.
TEST(Fade, MasterVolumeExclusivesFollowTheHeader) {
  struct Case {
    uint8_t header[4];
    Events events;
  } cases[] = {
      {{0x41, 0x10, 0x42, 0x12},
       {"1 SysEx 41 10 42 12 40 00 04 7F 3D F7", "2 SysEx 41 10 42 12 40 00 04 7F 3D F7"}},
      {{0x41, 0x10, 0x16, 0x12},
       {"1 SysEx 41 10 16 12 10 00 16 7F 5B F7", "2 SysEx 41 10 16 12 10 00 16 7F 5B F7"}},
      {{0x43, 0x10, 0x4C, 0x00},
       {"1 SysEx 43 10 4C 00 00 04 7F F7", "2 SysEx 43 10 4C 00 00 04 7F F7"}},
      {{0x41, 0x10, 0x99, 0x12}, {}},
      {{0x7E, 0x7F, 0x04, 0x01}, {}},
  };
  for (const Case& c : cases) {
    NoteRig r;
    std::memcpy(r.exclusive_header, c.header, 4);
    r.fade.fade_kind = 1;
    r.fade.fade_state = 1;  // fading in: 127, then 128 (written as 127), then held
    r.fade.fade_level = 126;
    r.fade.fade_speed2 = 200;
    r.rest(6, 6);
    EXPECT_EQ(r.body(), c.events) << std::hex << int(c.header[0]) << " " << int(c.header[2]);
    EXPECT_EQ(r.fade.fade_level, 128);
  }
}

TEST(Fade, ExclusiveFormAndRunningStatusAfterIt) {
  NoteRig r;
  r.fade.fade_kind = 1;
  r.fade.fade_state = 1;
  r.fade.fade_level = 126;
  r.fade.fade_speed2 = 255;
  r.rest(2, 2);
  r.fade.fade_state = 0;
  r.note(60, 4, 4);
  // The exclusive carries its length, 0AH, after F0. A system exclusive ends running status, so
  // the bend after it must have its own status byte E0. The release at the end, 04 3C 00, does use
  // running status: it is a note-on with velocity 0 under the 90H before it.
  EXPECT_EQ(r.bytes(), (std::vector<uint8_t>{0x01, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40,
                                             0x00, 0x04, 0x7F, 0x3D, 0xF7, 0x01, 0xE0, 0x00,
                                             0x40, 0x00, 0x90, 0x3C, 0x64, 0x04, 0x3C, 0x00}));
}

TEST(AmpLfo, NoteStartValueFollowsModeWaveAndTables) {
  struct Case {
    const char* what;
    uint8_t mode, wave;
    int8_t depth;
    int32_t delay;
    uint8_t count;
    int16_t entry0;
    uint8_t sync;
    const char* first;  // the event after the note-start bend
  } cases[] = {
      {"controller mode: rest value", 0, 2, 80, 0, 0, 0, 0, "0 CC 11 100"},
      {"controller mode: table entry 0", 0, 2, -128, 0, 1, 55, 0, "0 CC 11 55"},
      {"controller mode, nothing set", 0, 2, -128, 0, 0, 0, 0, "0 On 60 100"},
      {"triangle, positive depth: centre", 1, 2, 20, 0, 0, 0, 0, "0 CC 11 100"},
      {"triangle, negative depth: raised", 1, 2, -20, 0, 0, 0, 0, "0 CC 11 120"},
      {"one-shot adds the depth", 1, 3, 20, 0, 0, 0, 0, "0 CC 11 120"},
      {"clamped to 127", 1, 3, 40, 0, 0, 0, 0, "0 CC 11 127"},
      {"delayed: centre", 1, 3, 20, 5, 0, 0, 0, "0 CC 11 100"},
      {"table entry 0 below zero", 1, 0, 20, 0, 1, -30, 0, "0 CC 11 127"},
      {"user wave: its first sample on the centre", 1, 8, 10, 0, 0, 0, 1, "0 CC 11 107"},
      {"user wave, negative depth", 1, 8, -10, 0, 0, 0, 1, "0 CC 11 93"},
  };
  for (const Case& c : cases) {
    NoteRig r;
    add_wave(r, 8, 0, 0, {7, 9});
    r.modulation_enables = kEnableAmpLfo;
    r.amp.am_mode = c.mode;
    r.amp.am_wave = c.wave;
    r.amp.am_depth = c.depth;
    r.amp.am_delay = c.delay;
    r.amp.am_rest_value = 100;
    r.amp.am_center = 100;
    r.amp.am_sync = c.sync;
    r.tables.am_count = c.count;
    r.tables.am_table[0] = c.entry0;
    r.note(60, 4, 4);
    EXPECT_EQ(r.body()[1], c.first) << c.what;
  }
}

TEST(PitchLfo, RunsOnAfterTheReleaseUntilTheStepEnds) {
  NoteRig r;
  r.modulation_enables = kEnablePitchLfo;
  r.pitch.pm_mode = 2;
  r.pitch.pm_depth = 683;
  // The arguments are key, step and gate: the key is released at clock 24 but the step lasts 48.
  r.note(60, 48, 24);
  Events ev = r.body();
  EXPECT_EQ(times(only(ev, "Off")), std::vector<int>{24});
  EXPECT_EQ(times(only(ev, "Bend")).back(), 47) << "the last clock of the step writes";
  EXPECT_EQ(only(ev, "Bend").size(), 48u);
}

TEST(PitchLfo, UnsyncedRestartsOnEveryNoteSyncedRunsOn) {
  for (uint8_t sync : {0, 1}) {
    NoteRig r;
    r.modulation_enables = kEnablePitchLfo;
    r.pitch.pm_mode = 2;
    r.pitch.pm_depth = 683;
    r.pitch.pm_sync = sync;
    r.note(60, 3, 3);
    r.note(62, 3, 3);
    Events b = only(r.body(), "Bend");
    if (sync == 0)
      EXPECT_EQ(b, (Events{bend(0, 0), bend(1, 113), bend(2, 227), bend(3, 0), bend(4, 113),
                           bend(5, 227)}));
    else
      EXPECT_EQ(b, (Events{bend(0, 0), bend(1, 113), bend(2, 227), bend(3, 341), bend(4, 455),
                           bend(5, 569)}));
  }
}

TEST(LfoReset, OutsideATieTheLfosWaitForTheNextNote) {
  NoteRig r;
  r.modulation_enables = kEnablePitchLfo;
  r.pitch.pm_mode = 2;
  r.pitch.pm_depth = 683;
  r.pitch.pm_sync = 1;
  r.note(60, 4, 4);
  // No tie is open here, so the reset disarms the LFO until a note start arms it again. The offset
  // is cleared separately because the reset does not get it as an argument.
  reset_pitch_lfo(r.ctx, r.tie_open);
  r.bend_lfo_offset = 0;  // as the interpreter's LFO commands do
  EXPECT_EQ(r.ctx.shaping.engine.lfo_armed, 0);
  int before = r.out.pos;
  r.rest(8, 8);  // the rest is rendered (depth set) but the LFO stays disarmed
  // An unchanged position means that not one byte was written during the rest.
  EXPECT_EQ(r.out.pos, before);
  r.note(62, 2, 2);
  EXPECT_EQ(only(r.body(), "Bend").back(), bend(13, 113)) << "restarted from zero";

  NoteRig t;
  // kTieGate leaves the note sounding past its step, so tie_open is set when the reset is called.
  t.note(60, 4, kTieGate);
  t.ctx.shaping.engine.lfo_armed = 1;
  reset_amp_lfo(t.ctx, 90, t.tie_open);
  EXPECT_EQ(t.ctx.shaping.engine.lfo_armed, 1) << "inside a tie the LFOs stay armed";
  EXPECT_EQ(t.ctx.shaping.amp_lfo.am_value, 90);
  EXPECT_EQ(t.ctx.shaping.engine.am_clock, 4) << "restarted at the current tie time";
}

TEST(PitchLfo, ANewWaveClearsTheLfoBend) {
  NoteRig r;
  r.modulation_enables = kEnablePitchLfo;
  r.pitch.pm_mode = 2;
  r.pitch.pm_depth = 683;
  r.pitch.pm_sync = 1;
  r.note(60, 3, 3);
  EXPECT_NE(r.bend_lfo_offset, 0);
  r.modulation_enables = 0;
  // The wave changes while the LFO is switched off, and the sync flag alone would have carried the
  // old offset on. The second note must still start by writing the bend back to 0 at clock 3, or
  // it would sound out of tune.
  r.pitch.pm_wave = 0;
  r.note(62, 3, 3);
  EXPECT_EQ(r.bend_lfo_offset, 0);
  EXPECT_EQ(only(r.body(), "Bend").back(), bend(3, 0));
}

}  // namespace
