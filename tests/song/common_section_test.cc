/*
 * Runs the conversion of a ZMD common section and checks the conductor chunk it yields, together
 * with the offsets, timebase and messages. Command bytes go through run_section, which wraps them
 * in a file image, or through run_file when the file itself must be cut short; both end in
 * makecommon. A run resets the context when it starts, not when it ends, so a test may still
 * inspect ctx afterwards. Status -1 means the conversion finished, and a refused section is judged
 * by its status and messages. Event strings open with the absolute clock, not the delta.
 */
#include "conductor_fixture.h"
#include "song/conductor_events.h"

using namespace kelvo::internal;

namespace {

using Events = std::vector<std::string>;

Bytes title(const std::string& t) { return cat({{0x7F}, text_bytes(t)}); }
std::string hex_of(const std::string& s) {
  return midi_reader::hex(reinterpret_cast<const uint8_t*>(s.data()), s.size(), "");
}

// The delta 82 20 is a variable-length number, 2 * 128 + 32 = 288 clocks: two 3/4 bars of 144,
// which take the key from bar 1 to bar 3. The track length 34 is the sum of the five events, 7 + 8
// + 8 + 7 + 4.
TEST_F(ConductorTest, WorkedExampleByteForByte) {
  CommonSetup s;
  s.wait = 5;
  // Code 0x2062 is 3/4: under the 0x2000 flag the numerator 3 sits above the low five bits, and
  // those hold 2, the denominator as a power of two. The small code 14 is a key.
  s.signatures = signature_list({{1, 0x2062}, {3, 14}});
  CommonRun r = run_section(
      {0x42, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x05, 0x00, 0x78, 0x18, 0x00, 0x06, 0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}, s);
  ASSERT_EQ(r.status, -1) << r.messages;
  Bytes expected = {'M', 'T', 'r', 'k', 0, 0, 0, 34,
                    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                    0x05, 0xF0, 0x05, 0x41, 0x10, 0x42, 0x12, 0xF7,
                    0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,
                    0x82, 0x20, 0xFF, 0x59, 0x02, 0x00, 0x00,
                    0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(r.chunk, expected);
  EXPECT_EQ(r.chunk_size, 42);
  EXPECT_EQ(r.timebase, 192);
  EXPECT_EQ(r.start_offset, 192);
  EXPECT_EQ(r.end_offset, 26);  // even, so the track table follows at 28
  EXPECT_EQ(r.messages, "");
}

// With nothing sent, the start offset stays 0 instead of being rounded up to a whole note, and the
// timebase keeps its default of 192.
TEST_F(ConductorTest, EmptySectionGivesTwelveBytes) {
  CommonRun r = run_section({});
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.chunk, (Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(r.start_offset, 0);
  EXPECT_EQ(r.end_offset, 8);
  EXPECT_EQ(r.timebase, 192);
}

// A first argument of 1 selects the long form, whose value is the last two bytes: 01 E0 gives 480,
// and FF FF before 00 60 is ignored. The short form takes the first byte itself, 0x30 = 48, yet
// the four bytes behind it are still skipped, so both forms end at 8 + 6 = 14.
TEST_F(ConductorTest, TimebaseCommand) {
  struct Case {
    Bytes args;
    int32_t timebase;
  } cases[] = {
      {{0x01, 0x00, 0x00, 0x01, 0xE0}, 480},
      {{0x30, 0x12, 0x34, 0x56, 0x78}, 48},
      {{0x01, 0xFF, 0xFF, 0x00, 0x60}, 96},
  };
  for (const Case& c : cases) {
    CommonRun r = run_section(cat({{0x42}, c.args}));
    ASSERT_EQ(r.status, -1);
    EXPECT_EQ(r.timebase, c.timebase);
    EXPECT_EQ(r.end_offset, 14);
  }
}

TEST_F(ConductorTest, TimebaseBelowFourIsRefused) {
  // Below four clocks per whole note the MIDI division (a quarter of it)
  // would be 0, which no player can read.
  struct Case {
    Bytes args;
    int timebase;
  } cases[] = {{{0x00, 0, 0, 0, 0}, 0}, {{0x01, 0, 0, 0, 0}, 0}, {{0x03, 0, 0, 0, 0}, 3},
               {{0x01, 0, 0, 0x00, 0x02}, 2}};
  for (const Case& c : cases) {
    CommonRun r = run_section(cat({{0x42}, c.args}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.messages, format(msg::kTimebaseTooSmall, c.timebase));
  }
  CommonRun four = run_section({0x42, 0x04, 0, 0, 0, 0});
  EXPECT_EQ(four.status, -1);
  EXPECT_EQ(four.timebase, 4);
  // Only the timebase in force at the end counts.
  CommonRun later = run_section({0x42, 0x00, 0, 0, 0, 0, 0x42, 0x60, 0, 0, 0, 0});
  EXPECT_EQ(later.status, -1);
  EXPECT_EQ(later.timebase, 96);
}

// The wait is the delta before each message, so two messages at wait 5 fall on clocks 5 and 10. An
// F7 closes a message, and data left in the block opens another one with status F0, whether or not
// the data supplied that byte. In these cases the block's length decides where the next command is
// read.
TEST_F(ConductorTest, ExclusiveBlocksAreSplitAtEveryF7) {
  struct Case {
    const char* what;
    Bytes section;
    Events events;
    int32_t start_offset;
  } cases[] = {
      {"two messages, each after the wait",
       {0x18, 0x00, 0x09, 0xF0, 0x41, 0x10, 0xF7, 0xF0, 0x43, 0x10, 0x4C, 0xF7},
       {"5 SysEx 41 10 F7", "10 SysEx 43 10 4C F7", "10 End"},
       192},
      {"missing leading F0 still gets the status F0",
       {0x18, 0x00, 0x03, 0x41, 0x10, 0xF7},
       {"5 SysEx 41 10 F7", "5 End"},
       192},
      {"cut off by the block's end: no F7, next command read",
       cat({{0x18, 0x00, 0x03, 0xF0, 0x41, 0x10}, title("T")}),
       {"5 SysEx 41 10", "5 Meta 03 54", "5 End"},
       192},
      {"empty block still writes one event",
       cat({{0x18, 0x00, 0x00}, title("T")}),
       {"5 SysEx", "5 Meta 03 54", "5 End"},
       192},
      {"second message without F0",
       {0x18, 0x00, 0x06, 0xF0, 0x41, 0xF7, 0x42, 0x43, 0xF7},
       {"5 SysEx 41 F7", "10 SysEx 42 43 F7", "10 End"},
       192},
  };
  for (const Case& c : cases) {
    CommonSetup s;
    s.wait = 5;
    CommonRun r = run_section(c.section, s);
    ASSERT_EQ(r.status, -1) << c.what;
    EXPECT_EQ(r.events, c.events) << c.what;
    EXPECT_EQ(r.start_offset, c.start_offset) << c.what;
    EXPECT_EQ(r.end_offset, 8 + static_cast<int32_t>(c.section.size())) << c.what;
  }
}

TEST_F(ConductorTest, AnF7RightBehindAShortBlockEndsItsMessage) {
  // The search for F7 stops at the block's length and then still takes an F7
  // found there, so the byte behind the block is not read as a command.
  CommonSetup s;
  s.wait = 5;
  CommonRun r = run_section({0x18, 0x00, 0x02, 0x41, 0x42, 0xF7}, s);
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.events, (Events{"5 SysEx 41 42 F7", "5 End"}));
  EXPECT_EQ(r.messages, "");
}

// The time -I takes is added before the rounding and taken off again after it. For -I10 that time
// is 190: two exclusives at wait 5 make 10 + 190 = 200, rounded up to 384, and 384 - 190 = 194.
// The whole note is the timebase, so at 480 the same 10 clocks become 480.
TEST_F(ConductorTest, StartOffsetEndsOnAWholeNote) {
  Bytes two = {0x18, 0x00, 0x06, 0xF0, 0x41, 0xF7, 0xF0, 0x42, 0xF7};
  struct Case {
    const char* what;
    Bytes section;
    int32_t wait, reset_interval;
    int32_t start_offset;
  } cases[] = {
      {"nothing sent, no -I", {}, 0, -1, 0},
      {"-I10 alone: 2 + 190 = 192", {}, 0, 10, 2},
      {"-I0 takes no time", {}, 0, 0, 0},
      {"two exclusives at -X5", two, 5, -1, 192},
      {"two exclusives at -X5 with -I10: 10 + 190 -> 384", two, 5, 10, 194},
      {"-X5 without exclusives sends nothing", {}, 5, -1, 0},
      {"timebase 480", cat({{0x42, 0x01, 0, 0, 0x01, 0xE0}, two}), 5, -1, 480},
  };
  for (const Case& c : cases) {
    CommonSetup s;
    s.wait = c.wait;
    s.reset_interval = c.reset_interval;
    CommonRun r = run_section(c.section, s);
    ASSERT_EQ(r.status, -1) << c.what;
    EXPECT_EQ(r.start_offset, c.start_offset) << c.what;
  }
}

// The event holds microseconds per quarter note, 60000000 / bpm. For 70 that is 857142.86, so
// 0D1436 is the truncated 857142 and 0D1437 the rounded 857143.
TEST_F(ConductorTest, TempoTruncatedOrRounded) {
  struct Case {
    int bpm;
    bool rounding;
    const char* event;
  } cases[] = {
      {120, false, "0 Meta 51 07A120"}, {70, false, "0 Meta 51 0D1436"}, {70, true, "0 Meta 51 0D1437"},
      {30, false, "0 Meta 51 1E8480"}, {300, true, "0 Meta 51 030D40"},
  };
  for (const Case& c : cases) {
    CommonSetup s;
    s.rounding = c.rounding;
    CommonRun r = run_section(cat({{0x05}, be16(c.bpm)}), s);
    ASSERT_EQ(r.status, -1);
    EXPECT_EQ(r.events, (Events{c.event, "0 End"})) << c.bpm << (c.rounding ? " -U" : "");
  }
  // The accepted range is 30 to 300, both ends included.
  for (int bpm : {0, 29, 301, 0xFFFF}) {
    CommonRun r = run_section(cat({{0x05}, be16(bpm)}));
    EXPECT_EQ(r.status, 1) << bpm;
    EXPECT_EQ(r.messages, msg::kIllegalTempo) << bpm;
  }
}

TEST_F(ConductorTest, TitleTextAndCopyright) {
  CommonSetup s;
  std::strcpy(s.copyright.text, "(C) K");
  CommonRun r = run_section(cat({title("Song"), {0x61}, text_bytes("note")}), s);
  ASSERT_EQ(r.status, -1);
  // The copyright notice comes first even though the title was written first.
  EXPECT_EQ(r.events, (Events{"0 Meta 02 " + hex_of("(C) K"), "0 Meta 03 " + hex_of("Song"),
                              "0 Meta 01 " + hex_of("note"), "0 End"}));
  EXPECT_EQ(r.messages, format(msg::kTitle, "Song"));
}

TEST_F(ConductorTest, FullLengthCopyright) {
  CommonSetup s;
  std::memset(s.copyright.text, 'c', kCopyrightBytes);
  CommonRun r = run_section({}, s);
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.events, (Events{"0 Meta 02 " + hex_of(std::string(100, 'c')), "0 End"}));
}

// The filler bytes 0x05, 0x18 and 0x7F are commands themselves, so a skip that is too short would
// read them as a tempo, an exclusive block or a title, and one that is too long would swallow the
// next command. Command 0x40 ends with its count when that is 0; with 1 a name follows.
TEST_F(ConductorTest, SkippedCommandsWriteNothing) {
  Bytes section = cat({{0x04}, Bytes(56, 0x05),
                       {0x1B}, Bytes(56, 0x18),
                       {0x15},
                       {0x40}, Bytes(19, 0x7F), be16(0),
                       {0x40}, Bytes(19, 0x7F), be16(1), text_bytes("adpcm.cnf"),
                       {0x60}, text_bytes("list"),
                       {0x63}, text_bytes("block"),
                       title("T")});
  CommonRun r = run_section(section);
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.events, (Events{"0 Meta 03 54", "0 End"}));
  EXPECT_EQ(r.messages, std::string(msg::kSkipAdpcmConfig) + msg::kSkipAdpcmConfig + msg::kSkipAdpcmList +
                            msg::kSkipAdpcmBlockData + format(msg::kTitle, "T"));
  EXPECT_EQ(r.end_offset, 8 + static_cast<int32_t>(section.size()));
}

TEST_F(ConductorTest, UndefinedCommandReadsTheNextByteAsACommand) {
  // 0x99 is undefined; its "argument" 0x05 is then taken as a tempo command.
  CommonRun r = run_section({0x99, 0x05, 0x00, 0x78});
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.events, (Events{"0 Meta 51 07A120", "0 End"}));
  EXPECT_EQ(r.messages, format(msg::kUndefinedCommonCommand, 8L, 0x99u));
}

// The arguments are sample count, number, end mode, loop position and then the signed 16-bit
// samples. Number 8 is registered twice and must keep just the second set. A count of 0 still
// gives slot 31 a block of its own, so a zero count alone does not mean an unregistered number.
TEST_F(ConductorTest, WaveformRegistration) {
  Bytes first = cat({{0x4A}, be16(3), {8, 1}, be16(2), be16(100), be16(-100), be16(0x7FFF)});
  Bytes again = cat({{0x4A}, be16(2), {8, 2}, be16(1), be16(-1), be16(5)});
  Bytes other = cat({{0x4A}, be16(0), {31, 0}, be16(0)});
  CommonRun r = run_section(cat({first, again, other}));
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.events, (Events{"0 End"}));
  const WaveSlot* slot = wave_slot(ctx.waves, 8);
  // Ends the test on a null pointer, because the checks below read through it.
  ASSERT_NE(slot->samples, nullptr);
  EXPECT_EQ(slot->count, 2);
  EXPECT_EQ(slot->end_mode, 2);
  EXPECT_EQ(slot->loop_pos, 1);
  EXPECT_EQ(slot->samples[0], -1);
  EXPECT_EQ(slot->samples[1], 5);
  EXPECT_EQ(wave_slot(ctx.waves, 31)->count, 0);
  EXPECT_NE(wave_slot(ctx.waves, 31)->samples, nullptr);
  // zbuf, MTrk[0] and one block per registered number: the replaced one is freed.
  EXPECT_EQ(tracked_block_count(ctx), 4);
}

TEST_F(ConductorTest, WaveformNumbersOutsideEightToThirtyOneAreRefused) {
  struct Case {
    int number;
    std::string message;
  } cases[] = {
      {32, format(msg::kWaveNumberTooLarge, 32)},
      {255, format(msg::kWaveNumberTooLarge, 255)},
      {7, format(msg::kWaveNumberReserved, 7)},
      {0, format(msg::kWaveNumberReserved, 0)},
  };
  for (const Case& c : cases) {
    CommonRun r = run_section(cat({{0x4A}, be16(1), {static_cast<uint8_t>(c.number), 0}, be16(0), be16(1)}));
    EXPECT_EQ(r.status, 1) << c.number;
    EXPECT_EQ(r.messages, c.message) << c.number;
  }
}

// The fixture's load puts guard bytes of FF behind the file, so a reader that ignored the file
// size would run on into them. Each case must instead be refused with the file offset and code of
// the command whose data is missing, as 9 for the text behind a one-byte 0x15.
TEST_F(ConductorTest, DataRunningPastTheEndOfTheFileIsRefused) {
  ZmdBuilder header;
  Bytes head = header.build();
  head.resize(8);  // the eight header bytes alone
  struct Case {
    const char* what;
    Bytes rest;
    int32_t command_pos;
    unsigned command;
  } cases[] = {
      {"exclusive block longer than the file", {0x18, 0x00, 0x10, 0xF0, 0x41, 0xF7, 0xFF}, 8, 0x18},
      {"exclusive length cut", {0x18, 0x00}, 8, 0x18},
      {"title without its NUL", {0x7F, 'A', 'B'}, 8, 0x7F},
      {"text without its NUL", {0x15, 0x61, 'A'}, 9, 0x61},
      {"MDD name without its NUL", {0x62, 'A'}, 8, 0x62},
      {"skipped block cut", cat({{0x04}, Bytes(20, 0)}), 8, 0x04},
      {"waveform samples cut", cat({{0x4A}, be16(100), {8, 0}, be16(0), be16(1), {0xFF}}), 8, 0x4A},
      {"tempo argument cut", {0x05, 0x00}, 8, 0x05},
  };
  for (const Case& c : cases) {
    CommonRun r = run_file(cat({head, c.rest}));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.messages, format(msg::kCommonDataPastEnd, static_cast<long>(c.command_pos), c.command)) << c.what;
  }
  // Here the command is complete but the section is not closed, which has a message of its own;
  // the guard's FF must not pass for the closing byte.
  CommonRun unended = run_file(cat({head, {0x15}}));
  EXPECT_EQ(unended.status, 1);
  EXPECT_EQ(unended.messages, msg::kCommonSectionUnended);
}

TEST_F(ConductorTest, LongExclusiveAndTextGrowTheBuffer) {
  Bytes data(40000, 0x11);
  data.front() = 0xF0;
  data.back() = 0xF7;
  std::string long_title(9000, 't');
  CommonSetup s;
  s.buffer_kb = 1;
  CommonRun r = run_section(cat({{0x18}, be16(40000), data, title(long_title)}), s);
  ASSERT_EQ(r.status, -1);
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[0], "0 SysEx " + midi_reader::hex(data.data() + 1, data.size() - 1));
  EXPECT_EQ(r.events[1], "0 Meta 03 " + hex_of(long_title));
  // A length takes three bytes from 16384 up, so 39999 needs three and 9000 two. The exclusive has
  // 39999 data bytes, not 40000, because its F0 is already counted as the status byte.
  EXPECT_EQ(r.chunk_size, 8 + (1 + 1 + 3 + 39999) + (3 + 2 + 9000) + 4);
}

// Bars come out ascending. Within a bar, time signatures keep their list order while keys are
// reversed, so 14, 16 becomes 16, 14.
TEST_F(ConductorTest, SignatureOrderTimeBeforeKeyWithinABar) {
  // Key K1, time T1, key K2, time T2 in one bar become T1, T2, K2, K1.
  struct Case {
    std::vector<std::pair<int, int>> in, out;
  } cases[] = {
      {{{2, 14}, {2, 0x2082}, {2, 16}, {2, 0x2062}}, {{2, 0x2082}, {2, 0x2062}, {2, 16}, {2, 14}}},
      {{{5, 14}, {1, 0x2062}, {3, 0x2082}}, {{1, 0x2062}, {3, 0x2082}, {5, 14}}},
      {{{1, 14}, {1, 16}, {1, 0x2082}}, {{1, 0x2082}, {1, 16}, {1, 14}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SignatureList list = signature_list(c.in);
    sort_signatures(list);
    EXPECT_EQ(signature_pairs(list), c.out);
  }
}

// At 192 clocks per whole note, 3/4 and 6/8 bars last 144 and a 4/4 bar 192. In the second case
// bar 2 falls at 192, after one default bar, and bar 4 at 192 + 2 * 144 = 480. A key's two bytes
// are half its code, rounded down, less 7, and the code's low bit: 21 gives 03 01, and 10 gives FE
// 00, where FE is -2.
TEST_F(ConductorTest, SignatureEventsFollowTheTimeSignatureInForce) {
  struct Case {
    const char* what;
    // The fixture closes a list with a bar of -1, so no case can use that bar number.
    std::vector<std::pair<int, int>> list;
    Events events;
  } cases[] = {
      {"3/4 at bar 1, key at bar 3: 288 clocks",
       {{3, 14}, {1, 0x2062}},
       {"0 Meta 58 03021808", "288 Meta 59 0000", "288 End"}},
      {"default 4/4 until the first time signature; 6/8 then counts eighths",
       {{2, 0x20C3}, {4, 21}, {1, 10}},
       {"0 Meta 59 FE00", "192 Meta 58 06031808", "480 Meta 59 0301", "480 End"}},
      {"an entry of neither type writes nothing but its time is kept",
       {{1, 0x2082}, {2, -24577}, {3, 15}},
       {"0 Meta 58 04021808", "384 Meta 59 0001", "384 End"}},
      {"bar 0 and below are placed at bar 1, time signatures first",
       {{0, 14}, {1, 0x2062}, {-3, 16}, {2, 14}},
       {"0 Meta 58 03021808", "0 Meta 59 0000", "0 Meta 59 0100", "144 Meta 59 0000", "144 End"}},
  };
  for (const Case& c : cases) {
    CommonSetup s;
    s.signatures = signature_list(c.list);
    CommonRun r = run_section({}, s);
    ASSERT_EQ(r.status, -1) << c.what;
    EXPECT_EQ(r.events, c.events) << c.what;
  }
}

// Bars count from the end of the exclusive data, unrounded: bar 2 lies at 5 + 192 = 197. The start
// offset is rounded from the 5 clocks alone; from 197 it would be 384.
TEST_F(ConductorTest, SignaturesStartAfterTheExclusiveData) {
  CommonSetup s;
  s.wait = 5;
  s.signatures = signature_list({{1, 0x2082}, {2, 14}});
  CommonRun r = run_section({0x18, 0x00, 0x03, 0xF0, 0x41, 0xF7}, s);
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.events, (Events{"5 SysEx 41 F7", "5 Meta 58 04021808", "197 Meta 59 0000", "197 End"}));
  EXPECT_EQ(r.start_offset, 192);
}

TEST_F(ConductorTest, SignaturesBeforeBarOneOrTooFarAway) {
  CommonSetup s;
  // 255/1 makes a bar 255 quarter notes long; bar 30000 is then beyond the
  // largest delta time and is left out.
  s.signatures = signature_list({{0, 14}, {-2, 0x2082}, {30000, 16}, {2, 14}, {1, 0x3FE0}});
  CommonRun r = run_section({}, s);
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.events, (Events{"0 Meta 58 04021808", "0 Meta 58 FF001808", "0 Meta 59 0000",
                              "48960 Meta 59 0000", "48960 End"}));
  EXPECT_EQ(r.messages, format(msg::kSignatureBarBelowOne, 0) + format(msg::kSignatureBarBelowOne, -2) +
                            format(msg::kSignatureTooFar, 30000));
}

}  // namespace

namespace {

TEST_F(ConductorTest, AnMddFileNamedAgainIsReadOnce) {
  TempDir dir;
  dir.write("SETUP.MDD", "F0 41 F7\r\n; a comment\r\nF0 42 F7\r\n");
  std::string song = dir.path() + "/SONG.ZMD";
  CommonSetup s;
  // Only the pointer is stored, so the string must outlive the run.
  s.source_name = song.c_str();
  s.wait = 3;
  Bytes mention = cat({{0x62}, text_bytes("SETUP")});
  CommonRun r = run_section(cat({mention, mention, {0x18, 0x00, 0x02, 0xF0, 0xF7}, mention}), s);
  ASSERT_EQ(r.status, -1) << r.messages;
  // The count is taken at the host, so 1 shows that the later mentions used remembered contents,
  // although each mention still prints its reading message.
  EXPECT_EQ(host.mdd_reads, 1);
  // Every mention writes the file's messages with the delta the one before
  // left: 3, then 3 + 3 = 6, then (the block between keeps the wait) 12.
  EXPECT_EQ(r.events, (Events{"3 SysEx 41 F7", "6 SysEx 42 F7", "12 SysEx 41 F7", "18 SysEx 42 F7",
                              "21 SysEx F7", "33 SysEx 41 F7", "45 SysEx 42 F7", "45 End"}));
  std::string reading = format(msg::kMddReading, (dir.path() + "/SETUP.MDD").c_str());
  EXPECT_EQ(r.messages, reading + reading + reading);
}

TEST_F(ConductorTest, SetUpCommandsAreBounded) {
  // Ignored commands, one byte each: the bound, then one more.
  CommonRun r = run_section(Bytes(kMaxCommonCommands, 0x15));
  // The closing byte is not counted, so a section of exactly the bound passes.
  EXPECT_EQ(r.status, -1) << r.messages;
  r = run_section(Bytes(kMaxCommonCommands + 1, 0x15));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.messages, format(msg::kTooManyCommonCommands, static_cast<int>(kMaxCommonCommands)));
}

}  // namespace
