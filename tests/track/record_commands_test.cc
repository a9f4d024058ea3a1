/*
 * Runs command bytes on a CommandTrack and checks what they leave behind: rows in the tempo, sync
 * and marker tables, text on the console, and events in the chunk. Tests set abstime and
 * pending_delta beforehand, because rows take their time from the clock while a written event uses
 * up the delta. State carries over from one run call to the next on the same CommandTrack.
 */
#include "command_fixture.h"

namespace {

TEST(TempoCommands, AppendRowsAndWriteNothing) {
  CommandTrack t;
  t.ts.abstime = 500;
  t.run({0x90, 0x00, 0xC8, 0x91, 0x00, 0x78, 0x92, 0x00, 0x05,
         0x93, 0xFF, 0xFF, 0x94, 0x00, 0x0A, 0x95, 0x00, 0x0A});
  // 0x93 and 0x95 share a kind with the command before them but store the operand negated. It is
  // read as unsigned 16 bits first, so 0xFFFF gives -65535, not 1.
  struct Row { int32_t value, kind, seq; } want[] = {
      {200, 2, 1}, {120, 0, 2}, {5, 3, 3}, {-65535, 3, 4}, {10, 1, 5}, {-10, 1, 6}};
  ASSERT_EQ(t.tempo.count, 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const TempoRecord& r = t.tempo.rows[i];
    EXPECT_EQ(r.value, want[i].value);
    EXPECT_EQ(r.kind, want[i].kind);
    EXPECT_EQ(r.seq, want[i].seq);
    EXPECT_EQ(r.abstime, 500);
    EXPECT_EQ(r.track, 2);
  }
  EXPECT_EQ(t.events(), Events{});
}

TEST(TempoCommands, TableDoublesWhenFull) {
  CommandTrack t;
  Bytes many;
  // The high operand byte stays 0, so row i holds value i and seq i + 1.
  for (int i = 0; i < 150; ++i) many.insert(many.end(), {0x91, 0x00, static_cast<uint8_t>(i)});
  t.run(many);
  ASSERT_EQ(t.tempo.count, 150);
  EXPECT_EQ(t.tempo.capacity, 200);
  EXPECT_EQ(t.tempo.rows[149].value, 149);
  EXPECT_EQ(t.tempo.rows[149].seq, 150);
}

TEST(SyncCommands, WaitHoldsBackTheDeltaAndRecordsWhereTheNextEventGoes) {
  CommandTrack t;
  t.ts.abstime = 700;
  t.ts.pending_delta = 10;
  t.run({0xB0});
  t.ts.pending_delta = 20;
  // The volume used up the delta of 10; these 20 clocks go into the wait's release, leaving the
  // pan a delta of 0.
  t.run({0x83, 0xB1});
  ASSERT_EQ(t.sync.count, 1);
  const SyncRecord& r = t.sync.rows[0];
  EXPECT_EQ(r.pos, 12);  // after the chunk header and the 4-byte volume event
  EXPECT_EQ(r.abstime, 700);
  EXPECT_EQ(r.track, 2);
  EXPECT_EQ(r.release, 20);
  EXPECT_EQ(r.seq, 2);
  // The pan follows the volume at once: the waiting time goes in later.
  EXPECT_EQ(t.events(), (Events{"10 CC 7 0", "10 CC 10 0"}));
}

TEST(SyncCommands, SendRecordsTheTargetTrack) {
  CommandTrack t;
  t.ts.abstime = 96;
  t.ts.pending_delta = 5;
  t.run({0xAF, 0x03});
  ASSERT_EQ(t.sync.count, 1);
  const SyncRecord& r = t.sync.rows[0];
  // A send marks no place in the chunk, so pos is negative rather than an offset.
  EXPECT_EQ(r.pos, -3);
  EXPECT_EQ(r.abstime, 96);
  EXPECT_EQ(r.track, 3);
  EXPECT_EQ(r.release, -1);
  EXPECT_EQ(r.seq, 1);
  EXPECT_EQ(t.ts.pending_delta, 5);
}

TEST(MarkCommands, WriteCuePointsPrintAndRecord) {
  CommandTrack t;
  t.ts.abstime = 300;
  t.ts.pending_delta = 4;
  t.run({0xC0, 11, 0xB1, 0xC0, 12});
  // The first cue point takes the whole delta of 4; the other two events follow with delta 0.
  EXPECT_EQ(t.events(), (Events{"4 Meta 07 5B215D", "4 CC 10 0", "4 Meta 07 5B405D"}));
  EXPECT_EQ(t.console(), "[!][@]");
  ASSERT_EQ(t.markers.count, 2);
  EXPECT_EQ(t.markers.rows[0].abstime, 300);
  EXPECT_EQ(t.markers.rows[0].track, 2);
  EXPECT_EQ(t.markers.rows[0].flags, 1);
  EXPECT_EQ(t.markers.rows[1].flags, 2);
}

TEST(MarkCommands, CuePointCancelsRunningStatus) {
  CommandTrack t;
  t.ts.pending_delta = 4;
  t.run({0xC0, 11, 0xB5, 7, 1, 0xB5, 7, 2});
  EXPECT_EQ(t.events(), (Events{"4 Meta 07 5B215D", "4 CC 7 1", "4 CC 7 2"}));
  EXPECT_EQ(t.written(), (Bytes{4, 0xFF, 0x07, 0x03, '[', '!', ']', 0, 0xB0, 7, 1, 0, 7, 2}));
}

TEST(MarkCommands, WithRunningStatusOffEveryEventKeepsItsStatus) {
  CommandTrack t;
  t.in.running_status_mode = 0;
  t.run({0xC0, 12, 0xB5, 7, 1, 0xB5, 7, 2});
  EXPECT_EQ(t.ctx.midi.running.status_mode, 0xFF);
  EXPECT_EQ(t.written(), (Bytes{0, 0xFF, 0x07, 0x03, '[', '@', ']', 0, 0xB0, 7, 1, 0, 0xB0, 7, 2}));
}

TEST(SubCommands, UnassignedOnesOnlyPrint) {
  const struct { uint8_t k; const char* text; } cases[] = {
      {0, "[RESERVED]"}, {2, "[RESERVED]"}, {13, "[]"}, {0xFF, "[]"}};
  for (const auto& c : cases) {
    // Without the cast the uint8_t would print as a character.
    SCOPED_TRACE(int(c.k));
    CommandTrack t;
    t.run({0xC0, c.k});
    EXPECT_EQ(t.console(), c.text);
    EXPECT_EQ(t.events(), Events{});
    // Both bytes must be consumed, or the sub-command number would be run as a command.
    EXPECT_EQ(t.ts.read_pos, t.end_mark());
  }
}

}  // namespace
