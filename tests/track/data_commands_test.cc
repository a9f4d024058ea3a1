/*
 * Checks how exclusive messages, effect sends and raw MIDI blocks end up in a track chunk. A test
 * feeds command bytes to a fresh CommandTrack, then compares either written(), the exact bytes
 * after the chunk header, or events(), the decoded event lines. The byte form is used where
 * running status or delta times matter, the event form where only the meaning does. Tests for data
 * that runs past the image call the handler from kCommands directly, since run() would append an
 * FFH that ends or extends the data.
 */
#include <sstream>

#include "command_fixture.h"

namespace {

// Wraps data in an ECH command with a 16-bit count, high byte first: 2502 data bytes give EC 09 C6
// and then the data. The count has no room for more than 65535 bytes.
Bytes raw_block(const Bytes& data) {
  Bytes b = {0xEC, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The length byte 07H covers the four header bytes, the two data bytes and the closing F7H. The
// FFH that ends the command's data is consumed but not written.
TEST(ExclusiveCommand, WritesTheHeaderAndDataWithoutChecksum) {
  CommandTrack t;
  t.ts.pending_delta = 3;
  t.run({0xEA, 0x10, 0x20, 0xFF, 0xB5, 7, 1});
  // The exclusive cancels running status: the controller carries its status.
  EXPECT_EQ(t.written(), (Bytes{3, 0xF0, 0x07, 0x41, 0x10, 0x42, 0x12, 0x10, 0x20, 0xF7,
                                0, 0xB0, 7, 1}));
  EXPECT_EQ(t.ts.pending_delta, 0);
}

TEST(ExclusiveCommand, LongMessageGrowsTheChunkFirst) {
  CommandTrack t;
  Bytes data = repeated(0x11, 40000);
  t.run(join({{0xEB, 0x43, 0x10, 0x4C, 0xEA}, data, {0xFF}}));
  // The chunk starts out far smaller than this, so the handler has to make room according to the
  // length of the data before it copies.
  EXPECT_GE(t.ts.out.buffer.capacity, 40000 + 16);
  Events e = t.events();
  ASSERT_EQ(e.size(), 1u);
  // EBH replaces the default header 41 10 42 with 43 10 4C; the 12H after it is still added by
  // EAH.
  std::string want = "0 SysEx 43 10 4C 12";
  for (int i = 0; i < 40000; ++i) want += " 11";
  EXPECT_EQ(e[0], want + " F7");
}

TEST(ExclusiveCommand, DataRunningOffTheFileEndsAtItsEnd) {
  CommandTrack t;
  // No FFH before the file ends: the guard bytes end the message.
  t.load({0xEA, 0x01, 0x02});
  // Position 1 is where the dispatch loop would leave the track after fetching the command byte.
  t.ts.read_pos = 1;
  kCommands[0xEA].handler(t.ctx, t.ts, 0xEA);
  EXPECT_EQ(t.events(), (Events{"0 SysEx 41 10 42 12 01 02 F7"}));
  // The guard byte at position 3 is consumed like an ordinary end byte, which leaves the position
  // at 4.
  EXPECT_EQ(t.ts.read_pos, 4);
}

// The exclusive's third address byte is 10H times the 0-based part, plus 6: channel 2 gives 26H,
// and the 1-based part 2 gives 16H. The byte before F7H brings the sum from the address onward to
// a multiple of 80H: 03 + 00 + 26 + 01 = 2AH, so 56H.
TEST(EffectSends, ExclusiveForTheSixteenModelAndControllersOtherwise) {
  const struct {
    const char* what;
    Bytes commands;
    Events events;
  } cases[] = {
      {"part of the track channel", {0xEB, 0x41, 0x10, 0x16, 0xED, 0xFF, 0x01, 0x00},
       {"0 SysEx 41 10 16 12 03 00 26 01 56 F7"}},
      {"part given as 1-based number", {0xEB, 0x41, 0x10, 0x16, 0xED, 0x02, 0x05, 0x33},
       {"0 SysEx 41 10 16 12 03 00 16 05 62 F7"}},
      {"send level FFH writes nothing", {0xEB, 0x41, 0x10, 0x16, 0xED, 0xFF, 0xFF, 0x00}, {}},
      {"other header: controllers 91, 93, 94 unless FFH", {0xED, 0x10, 0xFF, 0x30},
       {"0 CC 91 16", "0 CC 94 48"}},
      {"same model number of another maker", {0xEB, 0x43, 0x10, 0x16, 0xED, 0x01, 0x02, 0x03},
       {"0 CC 91 1", "0 CC 93 2", "0 CC 94 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTrack t;
    t.ts.midi_channel = 2;
    t.run(c.commands);
    Events want;
    // Controller lines name their channel when it isn't 0, while exclusive lines carry none, so
    // the suffix is added here instead of in each row.
    for (const std::string& e : c.events) want.push_back(e.rfind("0 CC", 0) == 0 ? e + " ch2" : e);
    EXPECT_EQ(t.events(), want);
    EXPECT_EQ(t.ts.read_pos, t.end_mark());
  }
}

TEST(EffectSends, ExclusiveCancelsRunningStatus) {
  CommandTrack t;
  t.run({0xB5, 7, 1, 0xEB, 0x41, 0x10, 0x16, 0xED, 0xFF, 0x01, 0x00, 0xB5, 7, 2});
  Bytes w = t.written();
  ASSERT_GE(w.size(), 4u);
  // Had running status survived the exclusive, B0H would be missing and the last four bytes would
  // start with the F7H before the delta.
  EXPECT_EQ(Bytes(w.end() - 4, w.end()), (Bytes{0, 0xB0, 7, 2}));
}

struct RawCase {
  const char* what;
  Bytes commands;
  // Empty when nothing from the blocks may reach the chunk.
  Events events;
};

// A block's unfinished state is kept only if another ECH follows directly. 90 3C, then 40 in the
// next block, makes one note-on; with 84H between them the second block starts without a status,
// and its 40 3E 40 is skipped.
TEST(RawBlocks, CarryStatusAndExclusivesOnlyIntoAnAdjacentBlock) {
  const RawCase cases[] = {
      {"running status inside a block", raw_block({0xB0, 0x07, 0x64, 0x07, 0x50}),
       {"0 CC 7 100", "0 CC 7 80"}},
      {"exclusive split over two blocks",
       join({raw_block({0xF0, 0x41, 0x10}), raw_block({0x42, 0x12, 0xF7})}),
       {"0 SysEx 41 10 42 12 F7"}},
      {"exclusive whose F7 opens the next block",
       join({raw_block({0xF0, 0x41, 0x10, 0x42}), raw_block({0xF7})}), {"0 SysEx 41 10 42 F7"}},
      {"running status into the next block",
       join({raw_block({0x90, 0x3C, 0x40}), raw_block({0x3E, 0x40})}), {"0 On 60 64", "0 On 62 64"}},
      {"a message split over two blocks", join({raw_block({0x90, 0x3C}), raw_block({0x40})}),
       {"0 On 60 64"}},
      {"exclusive cut off by another command",
       join({raw_block({0xF0, 0x41, 0x10}), {0x84}, raw_block({0x42, 0xF7})}), {}},
      {"running status cut off by another command",
       join({raw_block({0x90, 0x3C}), {0x84}, raw_block({0x40, 0x3E, 0x40})}), {}},
      {"program changes with running status", raw_block({0xC0, 0x05, 0x06}), {"0 Prog 5", "0 Prog 6"}},
      {"channel pressure", raw_block({0xD3, 0x40}), {"0 Press 64 ch3"}},
      {"data before any status is skipped", raw_block({0x3C, 0x40, 0x90, 0x3C, 0x40}),
       {"0 On 60 64"}},
      {"system messages are dropped with their data", raw_block({0xF2, 0x01, 0x02, 0x90, 0x3C, 0x40}),
       {"0 On 60 64"}},
      {"a stray F7 is dropped", raw_block({0xF7, 0x01, 0xB0, 0x07, 0x10}), {"0 CC 7 16"}},
      {"a status cuts an unfinished message", raw_block({0xC0, 0x90, 0x3C, 0x40}), {"0 On 60 64"}},
      {"a new status starts afresh", raw_block({0xB0, 0x07, 0x90, 0x3C, 0x40}), {"0 On 60 64"}},
      {"a new exclusive drops the unfinished one",
       join({raw_block({0xF0, 0x41, 0x10}), raw_block({0xF0, 0x43, 0xF7})}), {"0 SysEx 43 F7"}},
      {"status bytes inside an exclusive are its data", raw_block({0xF0, 0x41, 0x90, 0xF7}),
       {"0 SysEx 41 90 F7"}},
      {"empty block", raw_block({}), {}},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTrack t;
    t.run(c.commands);
    EXPECT_EQ(t.events(), c.events);
    EXPECT_EQ(t.ts.read_pos, t.end_mark());
    // run() stops at the end mark without dispatching it, so the last block itself must have
    // cleared the status.
    EXPECT_EQ(t.ts.raw_status, 0);
  }
}

// Only the first event takes the pending 24 clocks; the later ones in the same block follow at
// delta 0.
TEST(RawBlocks, EventsUseThePendingDeltaAndRunningStatus) {
  CommandTrack t;
  t.ts.pending_delta = 24;
  t.run(raw_block({0xB0, 0x07, 0x64, 0x07, 0x50, 0xF0, 0x7E, 0xF7, 0xB0, 0x07, 0x10}));
  // After the exclusive the controller needs its status byte again.
  EXPECT_EQ(t.written(), (Bytes{24, 0xB0, 0x07, 0x64, 0, 0x07, 0x50, 0, 0xF0, 0x02, 0x7E, 0xF7,
                                0, 0xB0, 0x07, 0x10}));
}

// The data bytes of the "SysEx" and "SysEx7" lines, joined.
Bytes exclusive_bytes(const Events& events) {
  Bytes out;
  for (const std::string& e : events) {
    std::istringstream words(e);
    std::string word;
    // The second read overwrites the time, leaving the kind in word.
    words >> word >> word;  // time, kind
    if (word != "SysEx" && word != "SysEx7") continue;
    while (words >> word) out.push_back(static_cast<uint8_t>(std::stoi(word, nullptr, 16)));
  }
  return out;
}

// Values stay below 80H, so none can be taken for the F7H that ends an exclusive, and the running
// count makes a lost or repeated byte show up in a comparison.
Bytes counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 128);
  return b;
}

// 2500 data bytes split as 1024 + 1024 + 452, with F7H closing the last part. The first part is a
// normal exclusive event and the others are continuation events.
TEST(RawBlocks, ExclusiveLongerThanTheBufferGoesOutInParts) {
  CommandTrack t;
  Bytes data = counting(2500);
  t.run(raw_block(join({{0xF0}, data, {0xF7}})));
  Events e = t.events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].rfind("0 SysEx ", 0), 0u);
  EXPECT_EQ(e[1].rfind("0 SysEx7 ", 0), 0u);
  EXPECT_EQ(e[2].rfind("0 SysEx7 ", 0), 0u);
  EXPECT_EQ(exclusive_bytes(e), join({data, {0xF7}}));
  // The first two parts hold a full buffer each and no F7.
  EXPECT_EQ(exclusive_bytes({e[0]}).size(), 1024u);
  EXPECT_EQ(exclusive_bytes({e[1]}).size(), 1024u);
  EXPECT_EQ(t.ts.raw_exclusive_open, 0);
}

// Parts are cut by the buffer size, and the data collected so far carries over from block to
// block: 3000 bytes make 1024 + 1024 + 952.
TEST(RawBlocks, LongExclusiveOverSeveralBlocks) {
  CommandTrack t;
  Bytes data = counting(3000);
  Bytes a(data.begin(), data.begin() + 1000), b(data.begin() + 1000, data.begin() + 2000),
      c(data.begin() + 2000, data.end());
  t.run(join({raw_block(join({{0xF0}, a})), raw_block(b), raw_block(join({c, {0xF7}}))}));
  Events e = t.events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(exclusive_bytes(e), join({data, {0xF7}}));
}

// The boundary case: a buffer that has just filled must wait for the next byte, because F7H still
// belongs to the same event. Writing it out at once would leave a second event holding F7H alone.
TEST(RawBlocks, ExactlyOneBufferFullIsOneEvent) {
  CommandTrack t;
  Bytes data = counting(1024);
  t.run(raw_block(join({{0xF0}, data, {0xF7}})));
  Events e = t.events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].rfind("0 SysEx ", 0), 0u);
  EXPECT_EQ(exclusive_bytes(e), join({data, {0xF7}}));
}

// A short exclusive that is cut off can simply be dropped, as nothing of it has been written. Here
// the first 1024 bytes are already in the chunk, so the remaining 476 go out with an F7H that the
// input never had.
TEST(RawBlocks, CutOffLongExclusiveIsClosedSoTheFileStaysWellFormed) {
  CommandTrack t;
  Bytes data = counting(1500);
  t.run(join({raw_block(join({{0xF0}, data})), {0xB5, 7, 1}}));
  Events e = t.events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(exclusive_bytes({e[0], e[1]}), join({data, {0xF7}}));
  EXPECT_EQ(e[1].rfind("0 SysEx7 ", 0), 0u);
  EXPECT_EQ(e[2], "0 CC 7 1");
  EXPECT_EQ(t.ts.raw_exclusive_open, 0);
}

TEST(RawBlocks, BlockRunningOffTheFileReadsNothingOutside) {
  CommandTrack t;
  // A count of 65535 with two data bytes: the rest are guard bytes and
  // positions outside the image, which read as FFH and are dropped.
  t.load({0xEC, 0xFF, 0xFF, 0x90, 0x3C});
  t.ts.read_pos = 1;
  kCommands[0xEC].handler(t.ctx, t.ts, 0xEC);
  EXPECT_EQ(t.events(), Events{});
  // The position moves past the command byte, the two count bytes and the full count, however
  // little data the image holds.
  EXPECT_EQ(t.ts.read_pos, 3 + 65535);
}

}  // namespace
