/*
 * Feeds raw command bytes to a CommandTrack and compares the track state it leaves in ts with
 * expected modulation, bend and fade values. A test may seed fields first, so that a cleared or
 * kept value can be told from a default. The run then parses the bytes, and the checks read ts
 * and, where output matters, the event list or the console text. State carries over between runs
 * on one CommandTrack, which some tests rely on, while separate cases build a new one.
 */
#include <array>

#include "command_fixture.h"
#include "base/messages.h"

using namespace kelvo::internal;

namespace {

using Table = std::array<int16_t, 9>;

// Copies into a std::array so that a whole table compares with one ==. The pointer must reach nine
// readable entries: the table commands fill entries 0 to 7, and entry 8 is included to show that
// they leave it alone.
Table table_of(const int16_t* t) {
  Table out;
  for (int i = 0; i < 9; ++i) out[i] = t[i];
  return out;
}

// Counts matches that do not overlap, as each search resumes after the last match. The part must
// not be empty, because the position would then never advance and the loop would not end.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

TEST(WaveformCommand, SetsSwitchesAndReplacesUnknownWaves) {
  const struct {
    const char* what;
    Bytes commands;
    // FFH as an operand keeps that side's wave and mode. Otherwise the wave is taken or, as with
    // 4, 5, 7 and 32 here, replaced by 2 with a message. Either way a mode of 0 becomes 1, while a
    // mode already set, such as 3, stays.
    uint8_t pm_wave, pm_mode, am_wave, am_mode;
    int messages;
  } cases[] = {
      {"unknown pitch wave, amplitude unchanged", {0x98, 0x05, 0xFF}, 2, 1, 2, 0, 1},
      {"user wave 9 taken, 32 replaced", {0x98, 0x09, 0x20}, 9, 1, 2, 1, 1},
      {"both unknown", {0x98, 0x04, 0x07}, 2, 1, 2, 1, 2},
      {"wave 31 and 3 taken", {0x98, 0x1F, 0x03}, 31, 1, 3, 1, 0},
      {"a switch already on is kept", {0x99, 0x03, 0x00, 0x98, 0x01, 0xFF}, 1, 3, 2, 0, 0},
      {"FFH leaves both", {0x98, 0xFF, 0xFF}, 2, 0, 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTrack t;
    t.run(c.commands);
    EXPECT_EQ(t.ts.pitch.pm_wave, c.pm_wave);
    EXPECT_EQ(t.ts.pitch.pm_mode, c.pm_mode);
    EXPECT_EQ(t.ts.amp.am_wave, c.am_wave);
    EXPECT_EQ(t.ts.amp.am_mode, c.am_mode);
    EXPECT_EQ(count_of(t.console(), msg::kModBadWaveform), c.messages);
    // The total length must equal the counted messages alone, so any other console output fails
    // the case.
    EXPECT_EQ(t.console().size(), c.messages * std::string(msg::kModBadWaveform).size());
  }
}

TEST(ModeCommand, SoftwareModesStopTheStepTables) {
  CommandTrack t;
  t.ts.tables.pm_count = 3;
  t.ts.tables.am_count = 4;
  // FFH skips the amplitude side entirely, so its step counter must still be 4 after the pitch
  // counter is cleared.
  t.run({0x99, 0x01, 0xFF});
  EXPECT_EQ(t.ts.pitch.pm_mode, 1);
  EXPECT_EQ(t.ts.tables.pm_count, 0);
  EXPECT_EQ(t.ts.tables.am_count, 4);
  t.run({0x99, 0xFF, 0x02});
  EXPECT_EQ(t.ts.amp.am_mode, 2);
  EXPECT_EQ(t.ts.tables.am_count, 0);
}

TEST(StepTableCommands, FfhRepeatsTheEntryBefore) {
  CommandTrack t;
  // A marker just past the eight entries, which shows a write that runs one too far.
  t.ts.tables.pm_table[8] = 99;
  // Traced: 10H gives 16, FFH repeats 16, 20H gives 32, two FFH repeat it, 30H gives 48 and the
  // last two repeat that.
  t.run({0xE4, 0x10, 0xFF, 0x20, 0xFF, 0xFF, 0x30, 0xFF, 0xFF});
  EXPECT_EQ(table_of(t.ts.tables.pm_table), (Table{16, 16, 32, 32, 32, 48, 48, 48, 99}));
  // The leading FFH has no entry before it in this command, so it takes entry 7 of the previous
  // table, 48, and not the 99 in entry 8.
  t.run({0xE4, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  // Entry 0 keeps the value the table ended on.
  EXPECT_EQ(table_of(t.ts.tables.pm_table), (Table{48, 0, 0, 0, 0, 0, 0, 0, 99}));
  // Each of the two E4H commands added one to the counter; it is not reset by a new table.
  EXPECT_EQ(t.ts.tables.pm_count, 2);
  EXPECT_EQ(t.ts.modulation_enables, kEnablePitchLfo);
}

TEST(StepTableCommands, EachTableSetsItsCountDepthAndSwitch) {
  // Bytes are unsigned here, so 80H is 128 and FEH is 254. The first FFH yields 0 because entry 7
  // of a new track's table is 0.
  const Bytes args = {0xFF, 0x80, 0xFE, 0x01, 0xFF, 0x02, 0x03, 0x04};
  const Table values = {0, 128, 254, 1, 1, 2, 3, 4, 0};
  {
    CommandTrack t;
    t.ts.pitch.pm_depth = 50;
    t.run(join({{0xE4}, args}));
    EXPECT_EQ(table_of(t.ts.tables.pm_table), values);
    EXPECT_EQ(t.ts.tables.pm_count, 1);
    EXPECT_EQ(t.ts.pitch.pm_depth, 0);
    EXPECT_EQ(t.ts.modulation_enables, kEnablePitchLfo);
  }
  {
    CommandTrack t;
    t.ts.amp.am_depth = 20;
    t.ts.tables.am_count = 0xFF;
    t.run(join({{0xE5}, args}));
    EXPECT_EQ(table_of(t.ts.tables.am_table), values);
    EXPECT_EQ(t.ts.tables.am_count, 0);  // 8-bit counter wraps
    // Loading the amplitude table sets the depth to -128, where the pitch table sets it to 0. The
    // cast is needed because a plain 0x80 is 128 and would not equal the signed field.
    EXPECT_EQ(t.ts.amp.am_depth, static_cast<int8_t>(0x80));
    EXPECT_EQ(t.ts.modulation_enables, kEnableAmpLfo);
  }
  {
    CommandTrack t;
    t.run(join({{0xE3}, args}));
    EXPECT_EQ(table_of(t.ts.tables.pressure_table), values);
    EXPECT_EQ(t.ts.tables.pressure_count, 1);
    EXPECT_EQ(t.ts.modulation_enables, kEnablePressure);
  }
}

TEST(MaskTableCommands, ClearBitsRepeatTheEntryBeforeAndSkipTheirValue) {
  {
    CommandTrack t;
    // Mask bit 0 belongs to entry 0, and the values are big-endian words. Mask 01H takes 0100H =
    // 256 and repeats it seven times, yet all eight words are present in the data.
    t.run({0xEE, 0x01, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00,
           0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00});
    EXPECT_EQ(table_of(t.ts.tables.pm_table), (Table{256, 256, 256, 256, 256, 256, 256, 256, 0}));
    // The skipped words must still be consumed, or the next command would be read from the middle
    // of the operands.
    EXPECT_EQ(t.ts.read_pos, t.end_mark());
    EXPECT_EQ(t.ts.tables.pm_count, 1);
    EXPECT_EQ(t.ts.modulation_enables, kEnablePitchLfo);
  }
  {
    CommandTrack t;
    t.ts.tables.pm_table[7] = -5;
    t.ts.pitch.pm_depth = 9;
    // Mask 82H sets bits 1 and 7. Entry 0 is clear and wraps round to the seeded entry 7, -5;
    // entry 1 reads FFF0H = -16, which repeats through entry 6; entry 7 reads 7FFFH = 32767.
    t.run({0xEE, 0x82, 0x00, 0x01, 0xFF, 0xF0, 0x00, 0x03, 0x00, 0x04,
           0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x7F, 0xFF});
    EXPECT_EQ(table_of(t.ts.tables.pm_table), (Table{-5, -16, -16, -16, -16, -16, -16, 32767, 0}));
    EXPECT_EQ(t.ts.pitch.pm_depth, 0);
  }
  {
    CommandTrack t;
    // EFH takes one signed byte per entry. Mask 7BH leaves bits 2 and 7 clear, so 7FH and 04H are
    // passed over and those entries repeat -128 and 3.
    t.run({0xEF, 0x7B, 0xFF, 0x80, 0x7F, 0x11, 0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(table_of(t.ts.tables.am_table), (Table{-1, -128, -128, 17, 1, 2, 3, 3, 0}));
    EXPECT_EQ(t.ts.read_pos, t.end_mark());
    EXPECT_EQ(t.ts.tables.am_count, 1);
    EXPECT_EQ(t.ts.amp.am_depth, static_cast<int8_t>(0x80));
    EXPECT_EQ(t.ts.modulation_enables, kEnableAmpLfo);
  }
}

TEST(PitchSwitch, OffReturnsTheModulationWheelToRest) {
  {
    CommandTrack t;
    t.ts.pending_delta = 7;
    t.ts.tables.pm_count = 2;
    t.ts.pitch.pm_depth = 40;
    t.ts.bend_lfo_offset = 100;
    t.ts.modulation_enables = 0x0F;
    // The controller event uses up the pending delta of 7. The LFO bend offset is zeroed without a
    // bend event of its own, and only bit 0 of the switches is cleared.
    t.run({0xBB, 0x00, 0xBB, 0x00});
    EXPECT_EQ(t.events(), (Events{"7 CC 1 0"}));  // the second is a repeat
    EXPECT_EQ(t.ts.tables.pm_count, 0);
    EXPECT_EQ(t.ts.pitch.pm_depth, 0);
    EXPECT_EQ(t.ts.bend_lfo_offset, 0);
    EXPECT_EQ(t.ts.modulation_enables, 0x0E);
  }
  {
    CommandTrack t;
    t.ts.bend_lfo_offset = 100;
    // Switching on also zeroes the LFO bend offset, but writes nothing.
    t.run({0xBB, 0x01});
    EXPECT_EQ(t.events(), Events{});
    EXPECT_EQ(t.ts.bend_lfo_offset, 0);
    EXPECT_EQ(t.ts.modulation_enables, kEnablePitchLfo);
  }
}

TEST(AmpSwitch, OffWritesTheRestValue) {
  {
    CommandTrack t;
    t.ts.tables.am_count = 2;
    t.ts.modulation_enables = 0x0F;
    // 9AH sets the rest value to 100 first, so BCH 00H has a known value to write to controller 11
    // and to leave in the depth.
    t.run({0x9A, 0xFF, 100, 0xFF, 0xBC, 0x00});
    EXPECT_EQ(t.events(), (Events{"0 CC 11 100"}));
    EXPECT_EQ(t.ts.amp.am_depth, 100);
    EXPECT_EQ(t.ts.tables.am_count, 0);
    EXPECT_EQ(t.ts.modulation_enables, 0x0D);
  }
  {
    CommandTrack t;
    t.run({0xBC, 0x01});
    EXPECT_EQ(t.events(), Events{});
    EXPECT_EQ(t.ts.modulation_enables, kEnableAmpLfo);
  }
}

TEST(SlideSwitch, OffResetsTheBendUnlessATieIsOpen) {
  {
    CommandTrack t;
    t.ts.bend_base = 100;
    t.ts.bend_slide_offset = 50;
    t.ts.bend_lfo_offset = 3;
    t.ts.slide.slide_mode = 1;
    t.ts.slide_done = 1;
    t.ts.modulation_enables = 0x0F;
    t.run({0xBD, 0x00});
    // With the base of 100 and the slide's 50 dropped, the bend that remains is the LFO's share of
    // 3.
    EXPECT_EQ(t.events(), (Events{"0 Bend 3"}));
    EXPECT_EQ(t.ts.bend_base, 0);
    EXPECT_EQ(t.ts.bend_slide_offset, 0);
    EXPECT_EQ(t.ts.slide.slide_mode, 0);
    EXPECT_EQ(t.ts.slide_done, 0);
    EXPECT_EQ(t.ts.modulation_enables, 0x0B);
  }
  {
    CommandTrack t;
    // An open tie keeps the base and slide offset and suppresses the bend event, but the slide
    // mode, its done flag and bit 2 are cleared all the same.
    t.ts.tie_open = 1;
    t.ts.bend_base = 100;
    t.ts.bend_slide_offset = 50;
    t.ts.slide.slide_mode = 1;
    t.ts.slide_done = 1;
    t.ts.modulation_enables = 0x0F;
    t.run({0xBD, 0x00});
    EXPECT_EQ(t.events(), Events{});
    EXPECT_EQ(t.ts.bend_base, 100);
    EXPECT_EQ(t.ts.bend_slide_offset, 50);
    EXPECT_EQ(t.ts.slide.slide_mode, 0);
    EXPECT_EQ(t.ts.slide_done, 0);
    EXPECT_EQ(t.ts.modulation_enables, 0x0B);
  }
  {
    CommandTrack t;
    t.run({0xBD, 0x01});
    EXPECT_EQ(t.ts.modulation_enables, kEnableSlide);
  }
}

// The operand works the other way round from the BBH, BCH and BDH switches: 0 turns on, 1 turns
// off and clears the counter.
TEST(PressureSwitch, ZeroTurnsTheTableOn) {
  CommandTrack t;
  t.run({0xBE, 0x00});
  EXPECT_EQ(t.ts.modulation_enables, kEnablePressure);
  t.ts.tables.pressure_count = 5;
  t.run({0xBE, 0x01});
  EXPECT_EQ(t.ts.modulation_enables, 0);
  EXPECT_EQ(t.ts.tables.pressure_count, 0);
}

TEST(FadeCommands, SetKindLevelDirectionAndSpeed) {
  const struct {
    const char* what;
    Bytes commands;
    // A6H gives kind 0 whatever header came before it. CCH gives 1 after the 16H header and 2
    // without it.
    uint8_t kind;
    // A fade-in starts at -1; a fade-out, or no fade, starts at 128, or at 100 for kind 1.
    int16_t level;
    int8_t state;
    // Twice the size of the signed operand, without its sign: FDH is -3 and gives 6.
    uint8_t speed2;
  } cases[] = {
      {"fade-out", {0xA6, 5}, 0, 128, -1, 10},
      {"fade-in", {0xA6, 0xFD}, 0, -1, 1, 6},
      {"no fade", {0xA6, 0}, 0, 128, 0, 0},
      {"speed -128 doubles to 0 in 8 bits", {0xA6, 0x80}, 0, -1, 1, 0},
      {"master volume of the 16H model starts at 100", {0xEB, 0x41, 0x10, 0x16, 0xCC, 4}, 1, 100, -1, 8},
      {"master volume fade-in of the 16H model", {0xEB, 0x41, 0x10, 0x16, 0xCC, 0xFC}, 1, -1, 1, 8},
      {"master volume of other models", {0xCC, 4}, 2, 128, -1, 8},
      {"A6H after a master-volume header is a volume fade", {0xEB, 0x41, 0x10, 0x16, 0xA6, 4}, 0, 128, -1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTrack t;
    // Both fields are seeded because a fade command must clear the fraction but leave the delay as
    // it is.
    t.ts.fade.fade_fraction = 200;
    t.ts.fade.fade_delay = 48;
    t.run(c.commands);
    EXPECT_EQ(t.ts.fade.fade_kind, c.kind);
    EXPECT_EQ(t.ts.fade.fade_level, c.level);
    EXPECT_EQ(t.ts.fade.fade_state, c.state);
    EXPECT_EQ(t.ts.fade.fade_speed2, c.speed2);
    EXPECT_EQ(t.ts.fade.fade_fraction, 0);
    EXPECT_EQ(t.ts.fade.fade_delay, 48);
  }
}

TEST(AutoBendCommand, SetsAndSavesTheSlide) {
  CommandTrack t;
  t.ts.slide_done = 1;
  // Eleven operand bytes: four that are not checked here, three big-endian words for amount, fine
  // and delay, then the mode byte.
  t.run({0xE1, 1, 2, 3, 4, 0xFF, 0xF0, 0x00, 0x80, 0x00, 0x10, 0xC0});
  EXPECT_EQ(t.ts.slide.slide_amount, 0xFFF0);
  EXPECT_EQ(t.ts.slide.slide_fine, 0x80);
  EXPECT_EQ(t.ts.slide.slide_delay, 16);
  EXPECT_EQ(t.ts.slide.slide_mode, -128);  // 2 x C0H in 8 bits
  // The saved copy is signed, so the same 16 bits read as -16 here and as FFF0H in slide_amount.
  EXPECT_EQ(t.ts.slide_saved[0], -16);
  EXPECT_EQ(t.ts.slide_saved[1], 128);
  EXPECT_EQ(t.ts.slide_saved[2], 16);
  EXPECT_EQ(t.ts.slide_saved[3], -128);
  EXPECT_EQ(t.ts.slide_done, 0);
  EXPECT_EQ(t.ts.modulation_enables, kEnableSlide);

  // C7H with bit 2 brings the saved slide back; without it, it does not.
  t.ts.slide = SlideParams{};
  t.run({0xC7, 0x03});
  EXPECT_EQ(t.ts.modulation_enables, 0x03);
  EXPECT_EQ(t.ts.slide.slide_amount, 0);
  // The operand replaces the whole switch byte: after 03H, 05H leaves 05H and not 07H. Bit 2 then
  // refills the emptied slide from slide_saved.
  t.run({0xC7, 0x05});
  EXPECT_EQ(t.ts.modulation_enables, 0x05);
  EXPECT_EQ(t.ts.slide.slide_amount, 0xFFF0);
  EXPECT_EQ(t.ts.slide.slide_fine, 0x80);
  EXPECT_EQ(t.ts.slide.slide_delay, 16);
  EXPECT_EQ(t.ts.slide.slide_mode, -128);
}

TEST(AutoBendCommand, ModeIsTwiceTheSignedByte) {
  // The doubled value wraps in 8 bits: 50H is 80, twice that is 160, which is stored as -96.
  const struct { uint8_t byte; int8_t mode; } cases[] = {{0x01, 2}, {0xFF, -2}, {0x50, -96}, {0x00, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.byte));
    CommandTrack t;
    t.run({0xE1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.byte});
    EXPECT_EQ(t.ts.slide.slide_mode, c.mode);
    EXPECT_EQ(t.ts.slide_saved[3], c.mode);
  }
}

TEST(ParameterCommands, SetTheirFieldsUnlessMarkedUnchanged) {
  CommandTrack t;
  t.ts.pitch.pm_delay = 5;
  t.run({0xD6, 0x00, 0x00, 0x00, 0x0C,    // pitch speed 0 keeps 6
         0xE8, 0xFF, 0xFF, 0x80, 0x00,    // pitch delay kept, amplitude delay unsigned
         0x9C, 0x01, 0xFF,                // pitch sync only
         0xE6, 0xFF, 0x00,                // signed pitch depth
         0xAE, 0xF0,                      // signed amplitude depth
         0xC5, 0x02});
  EXPECT_EQ(t.ts.pitch.pm_speed, 6);
  EXPECT_EQ(t.ts.amp.am_speed, 12);
  EXPECT_EQ(t.ts.pitch.pm_delay, 5);
  EXPECT_EQ(t.ts.amp.am_delay, 32768);
  EXPECT_EQ(t.ts.pitch.pm_sync, 1);
  EXPECT_EQ(t.ts.amp.am_sync, 0);
  EXPECT_EQ(t.ts.pitch.pm_depth, -256);
  EXPECT_EQ(t.ts.amp.am_depth, -16);
  EXPECT_EQ(t.ts.bend_legato, 2);
  EXPECT_EQ(t.ts.modulation_enables, kEnablePitchLfo | kEnableAmpLfo);
  // Six commands with different operand lengths run back to back, so one wrong length would shift
  // the reading of those after it.
  EXPECT_EQ(t.ts.read_pos, t.end_mark());
  EXPECT_EQ(t.events(), Events{});
}

TEST(ParameterCommands, AmplitudeControllerCommands) {
  CommandTrack t;
  t.ts.amp.am_depth = 30;
  t.run({0x9A, 0x07, 0xFF, 0x40});
  EXPECT_EQ(t.ts.amp.am_controller, 7);
  EXPECT_EQ(t.ts.amp.am_rest_value, 127);
  EXPECT_EQ(t.ts.amp.am_center, 64);
  EXPECT_EQ(t.ts.amp.am_depth, static_cast<int8_t>(0x80));
  EXPECT_EQ(t.ts.modulation_enables, kEnableAmpLfo);
  // FFH keeps controller 7, yet the rest value and centre set by 9AH still go to 0.
  t.run({0xA4, 0xFF});
  EXPECT_EQ(t.ts.amp.am_controller, 7);
  EXPECT_EQ(t.ts.amp.am_rest_value, 0);
  EXPECT_EQ(t.ts.amp.am_center, 0);
  EXPECT_EQ(t.ts.tables.am_count, 1);
  t.run({0xA4, 0x0B});
  EXPECT_EQ(t.ts.amp.am_controller, 11);
}

TEST(ParameterCommands, BendLegatoOffDropsItsBend) {
  CommandTrack t;
  t.ts.bend_legato = 1;
  t.ts.bend_legato_offset = 300;
  // A nonzero operand leaves the accumulated offset of 300 alone; the 0 that follows clears it
  // together with the switch.
  t.run({0xC5, 0x01});
  EXPECT_EQ(t.ts.bend_legato_offset, 300);
  t.run({0xC5, 0x00});
  EXPECT_EQ(t.ts.bend_legato, 0);
  EXPECT_EQ(t.ts.bend_legato_offset, 0);
}

}  // namespace
