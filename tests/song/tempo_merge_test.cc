/*
 * Checks how tempo records are merged into the conductor chunk as tempo meta events. The fixture
 * builds a chunk and the two tables, runs the merge and leaves chunk and tables for inspection.
 * Records are first moved by the waits of their track and sorted by time, then converted to
 * microseconds per beat and placed behind conductor events of the same time. The last part
 * compares the merge with a simple one-at-a-time insertion on generated conductors.
 */
#include "song/song_passes.h"

#include "base/messages.h"
#include "pass_fixture.h"

using namespace kelvo::internal;

namespace {

// The kind decides how the value is read: 0 sets the BPM, 1 adds to it, 2 sets a timer value, and
// 3 converts the current tempo by way of the timer value. The arguments are in another order than
// the record's fields.
TempoRecord tempo_at(int32_t time, int32_t kind, int32_t value, int32_t track = 0, int32_t seq = 1) {
  return TempoRecord{value, time, kind, track, seq};
}

class TempoTest : public PassTest {
 protected:
  // The waits must carry their release times already, as synchronise_tracks would have left them;
  // the merge only reads them.
  void merge(const ByteList& conductor_events, const std::vector<TempoRecord>& rows,
             bool timer_a = false, const std::vector<SyncRecord>& waits = {}) {
    conductor = chunk(conductor_events);
    table(tempo, 100);
    table(sync, 100);
    for (const TempoRecord& r : rows) append_record(ctx, tempo, r);
    for (const SyncRecord& r : waits) append_record(ctx, sync, r);
    merge_tempo(ctx, conductor, tempo, sync, timer_a ? 1 : 0);
  }
  TrackBuffer conductor;
  TempoTable tempo;
  SyncTable sync;
};

const ByteList kTrackName = {0x00, 0xFF, 0x03, 0x01, 0x41};  // at 0

TEST_F(TempoTest, RecordLandsAtItsTimeBeforeEndOfTrack) {
  merge(kEnd, {tempo_at(384, 0, 150)});
  ByteList want = {0x83, 0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(events_of(conductor), want);
  // Beyond the 8 header bytes and the 4 of the end of track, ten bytes allow for one tempo event
  // with a four-byte delta, and 1024 more remain as room to grow.
  EXPECT_GE(conductor.capacity, 8 + 4 + 10 + 1024);
}

// Timer value 200 gives (256 - 200) * 12288 = 688128, or 0A8000. That is 87 BPM once truncated, so
// adding 13 makes 100 BPM, which is 600000, or 0927C0.
TEST_F(TempoTest, TimerValueThenBpmChange) {
  merge(kEnd, {tempo_at(0, 2, 200), tempo_at(96, 1, 13)});
  EXPECT_EQ(lines(conductor),
            (std::vector<std::string>{"0 Meta 51 0A8000", "96 Meta 51 0927C0", "96 End"}));
}

// With timer A the tempo always comes from a whole BPM number: 60000000 / 125 = 480000, or 075300.
// The last record converts 120 BPM to timer 373 and back and so repeats 07A120.
TEST_F(TempoTest, TimerAGoesThroughTheTruncatedBpm) {
  // 399 stands for 78125 / 625 = 125 BPM; 120 BPM gives timer 373 (78125 /
  // 651 = 120 again).
  merge(kEnd, {tempo_at(0, 2, 399), tempo_at(10, 0, 120), tempo_at(20, 3, 0)}, true);
  EXPECT_EQ(lines(conductor), (std::vector<std::string>{"0 Meta 51 075300", "10 Meta 51 07A120",
                                                        "20 Meta 51 07A120", "20 End"}));
}

TEST_F(TempoTest, RoundingSwitchRoundsBpmTempos) {
  // 60000000 / 70 is 857142.86, so truncating and rounding give different last digits.
  merge(kEnd, {tempo_at(0, 0, 70)});
  EXPECT_EQ(lines(conductor)[0], "0 Meta 51 0D1436");  // 857142
  ctx.tempo_rounding = true;
  merge(kEnd, {tempo_at(0, 0, 70)});
  EXPECT_EQ(lines(conductor)[0], "0 Meta 51 0D1437");  // 857143
}

TEST_F(TempoTest, SameTimeRecordsFollowTheConductorEventsInTableOrder) {
  ByteList conductor_events = join({kTrackName, {0x60, 0xFF, 0x01, 0x01, 0x42},
                                    {0x60, 0xFF, 0x06, 0x01, 0x43}, kEnd});
  // The record at 0 comes last in the table to show the sorting; the two at 96 keep their order,
  // so the 100 BPM one is written first.
  merge(conductor_events, {tempo_at(96, 0, 100, 2), tempo_at(96, 0, 150, 5), tempo_at(0, 0, 120, 7)});
  EXPECT_EQ(lines(conductor),
            (std::vector<std::string>{"0 Meta 03 41", "0 Meta 51 07A120", "96 Meta 01 42",
                                      "96 Meta 51 0927C0", "96 Meta 51 061A80", "192 Meta 06 43",
                                      "192 End"}));
  // The marker after the inserted events keeps its time: its delta is 60H.
  ByteList ev = events_of(conductor);
  // Nine bytes from the end: the four of the end of track and the five of the marker, whose first
  // byte is its delta.
  EXPECT_EQ(ev[ev.size() - 9], 0x60);
  EXPECT_EQ(tempo.rows[0].track, 7);  // the table is left sorted
}

// The sequence number only decides at the wait's own time. The record at 200 has a lower one than
// the wait but lies later, so it moves by 146 - 50 = 96 to 296; the record of track 0 stays at 60.
TEST_F(TempoTest, RecordsMoveWithTheirTracksWaits) {
  // Track 1 waited 96 clocks at 50. A record at 50 read before the wait
  // (lower seq) stays; the one after the wait and a later one move.
  merge(kEnd,
        {tempo_at(50, 0, 100, 1, 1), tempo_at(50, 0, 150, 1, 3), tempo_at(200, 0, 120, 1, 1),
         tempo_at(60, 0, 60, 0, 1)},
        false, {SyncRecord{11, 50, 1, 146, 2}});
  EXPECT_EQ(lines(conductor),
            (std::vector<std::string>{"50 Meta 51 0927C0", "60 Meta 51 0F4240", "146 Meta 51 061A80",
                                      "296 Meta 51 07A120", "296 End"}));
}

// The end moves only when a record lies beyond it; here both come before 128, so its delta shrinks
// to 28.
TEST_F(TempoTest, EndOfTrackKeepsItsTimeBehindEarlierRecords) {
  merge({0x81, 0x00, 0xFF, 0x2F, 0x00}, {tempo_at(100, 0, 120), tempo_at(40, 0, 120)});
  EXPECT_EQ(lines(conductor), (std::vector<std::string>{"40 Meta 51 07A120", "100 Meta 51 07A120",
                                                        "128 End"}));
}

// Out-of-range tempo state is clamped: BPM to at least 1, timer values to
// where their BPM is at least 1 and no divisor is zero.
TEST_F(TempoTest, ImpossibleTempoStateIsClamped) {
  struct Case {
    bool timer_a;
    std::vector<TempoRecord> rows;
    std::string last;
  };
  std::vector<Case> cases = {
      {false, {tempo_at(0, 0, 0)}, "0 Meta 51 938700"},                       // 1 BPM: 60000000 (low 24 bits)
      {false, {tempo_at(0, 0, 100), tempo_at(0, 1, -200)}, "0 Meta 51 938700"},
      {false, {tempo_at(0, 2, 256)}, "0 Meta 51 003000"},                     // timer 255: 12288
      {false, {tempo_at(0, 0, 30000), tempo_at(0, 3, 0)}, "0 Meta 51 003000"}, // converse 256 -> 255
      {true, {tempo_at(0, 2, 1024)}, "0 Meta 51 000300"},                     // timer 1023: 78125 BPM, 768
      {true, {tempo_at(0, 2, -200000)}, "0 Meta 51 938700"},                  // BPM 1
  };
  for (const Case& c : cases) {
    merge(kEnd, c.rows, c.timer_a);
    std::vector<std::string> got = lines(conductor);
    // The line before the end of track is the last tempo written, after the earlier rows have set
    // up the state.
    EXPECT_EQ(got[got.size() - 2], c.last);
  }
}

TEST_F(TempoTest, WalkerNotesOddConductorBytes) {
  // C0 05 at 0, an F4 byte at 0, then text at 96. The record at 0 walks the
  // conductor again (notes printed twice); the record after 96 does not.
  ByteList conductor_events = join({{0x00, 0xC0, 0x05, 0x00, 0xF4}, {0x60, 0xFF, 0x01, 0x01, 0x42}, kEnd});
  merge(conductor_events, {tempo_at(0, 0, 120), tempo_at(200, 0, 120)});
  EXPECT_EQ(messages(), "CD?(c0): ???\nF?(f4): error!\nCD?(c0): ???\nF?(f4): error!\n");
  ByteList ev = events_of(conductor);
  ByteList head(ev.begin(), ev.begin() + 5);
  EXPECT_EQ(head, (ByteList{0x00, 0xC0, 0x05, 0x00, 0xF4}));
  // The odd events take three and two bytes, so index 5 is the first byte behind them.
  EXPECT_EQ(ev[5], 0x00);  // the tempo event at 0 follows them
  EXPECT_EQ(ev[6], 0xFF);
}

TEST_F(TempoTest, DamagedConductorIsNeverReadPastItsEnd) {
  // A length field far beyond the block, and a meta length running off it.
  conductor = chunk({0x00, 0xFF, 0x01, 0x7F, 0x41});
  // Makes the length field 7F000005H, though only five event bytes exist. The chunk is damaged
  // between building and merging, which is why the fixture's merge is not used.
  conductor.data[4] = 0x7F;
  table(tempo, 100);
  table(sync, 100);
  append_record(ctx, tempo, tempo_at(10, 0, 120));
  merge_tempo(ctx, conductor, tempo, sync, 0);
  // Nothing readable: the record goes in front of the unreadable bytes.
  ByteList want = {0x0A, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x01, 0x7F, 0x41};
  // events_of relies on the length field, so this also shows that the merge wrote it anew: seven
  // new bytes and the five old ones.
  EXPECT_EQ(events_of(conductor), want);
}

}  // namespace

namespace {

// Inserting the records one at a time, moving bytes as the plain algorithm
// does, for comparison with the merge on generated conductors.
ByteList insert_one_at_a_time(ByteList chunk, const std::vector<std::pair<int64_t, int32_t>>& timed) {
  auto read = [&](size_t pos, int32_t& v) {
    v = 0;
    size_t n = 0;
    uint8_t b;
    do {
      b = chunk[pos + n++];
      v = (v << 7) | (b & 0x7F);
    } while (b & 0x80);
    return n;
  };
  auto vlq = [](int64_t v) {
    ByteList out;
    uint8_t g[4];
    int n = 0;
    do {
      g[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v && n < 4);
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(g[i] | (i ? 0x80 : 0)));
    return out;
  };
  // Knows only events with a length field, meta and exclusive ones, which is all the generator
  // makes. A meta event has a type byte before its length, an exclusive one does not.
  auto event_end = [&](size_t pos, bool& eot) {
    int32_t d;
    size_t p = pos + read(pos, d);
    eot = chunk[p] == 0xFF && chunk[p + 1] == 0x2F;
    if (chunk[p] == 0xFF) p += 2; else p += 1;
    int32_t n;
    p += read(p, n);
    return p + n;
  };
  // End of the conductor.
  size_t pos = 0, e_pos = 0;
  // The time of the last event before the end of track, whose own delta is left out; records later
  // than this go directly in front of the end of track.
  int64_t time = 0, last = 0;
  for (;;) {
    int32_t d;
    read(pos, d);
    bool eot;
    size_t next = event_end(pos, eot);
    if (eot) { e_pos = pos; break; }
    time += d;
    last = time;
    pos = next;
  }
  for (const auto& [t, micros] : timed) {
    size_t place;
    int64_t p;
    if (t > last) {
      place = e_pos;
      p = last;
      last = t;
    } else {
      place = 0;
      p = 0;
      int64_t run = 0;
      for (;;) {
        int32_t d;
        read(place, d);
        bool eot;
        size_t next = event_end(place, eot);
        // Stops at the first event later than the record, so events and earlier insertions at the
        // same time stay in front of it.
        if (eot || run + d > t) break;
        run += d;
        p = run;
        place = next;
      }
    }
    ByteList ev = vlq(t - p);
    ev.insert(ev.end(), {0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)});
    chunk.insert(chunk.begin() + static_cast<long>(place), ev.begin(), ev.end());
    size_t follow = place + ev.size();
    int32_t d;
    size_t old = read(follow, d);
    // What follows keeps its time: with a record at 150 between events at 100 and 200, the new
    // event gets 50 and the next delta falls from 100 to 50. A record beyond the end of track
    // would make this negative, hence the zero.
    int64_t nd = d - (t - p);
    ByteList nv = vlq(nd < 0 ? 0 : nd);
    chunk.erase(chunk.begin() + static_cast<long>(follow), chunk.begin() + static_cast<long>(follow + old));
    chunk.insert(chunk.begin() + static_cast<long>(follow), nv.begin(), nv.end());
    // An insertion right at the end of track moves it by the new event alone. Further forward, the
    // next delta may also change its size: 150 takes two bytes but 100 takes one.
    if (place == e_pos) e_pos += ev.size();
    else if (place < e_pos) e_pos += ev.size() + nv.size() - old;
  }
  return chunk;
}

TEST_F(TempoTest, MergeGivesTheBytesOfOneAtATimeInsertion) {
  // The fixed seed makes every run repeat the same generated cases.
  uint32_t seed = 99;
  auto rnd = [&](int n) { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % n; };
  for (int round = 0; round < 200; ++round) {
    ByteList ev;
    int events = rnd(12);
    for (int i = 0; i < events; ++i) {
      int d = 50 * rnd(6);  // on a grid, so records often meet events
      ByteList delta;
      if (d >= 128) delta = {static_cast<uint8_t>(0x80 | (d >> 7)), static_cast<uint8_t>(d & 0x7F)};
      else delta = {static_cast<uint8_t>(d)};
      ev.insert(ev.end(), delta.begin(), delta.end());
      if (rnd(2)) ev.insert(ev.end(), {0xFF, 0x01, 0x02, 0x41, 0x42});
      else ev.insert(ev.end(), {0xF0, 0x03, 0x43, 0x10, 0xF7});
    }
    int end_delta = rnd(200);
    ev.insert(ev.end(), {static_cast<uint8_t>(end_delta >= 128 ? 0x81 : end_delta), 0xFF, 0x2F, 0x00});
    // Deltas from 128 to 199 need two bytes, the first always 81H; the second goes in before the
    // last three bytes, so 150 becomes 81 16.
    if (end_delta >= 128) ev.insert(ev.end() - 3, static_cast<uint8_t>(end_delta & 0x7F));
    std::vector<TempoRecord> rows;
    int records = 1 + rnd(10);
    for (int i = 0; i < records; ++i) rows.push_back(tempo_at(50 * rnd(40), rnd(4), 40 + rnd(150), rnd(3)));
    merge(ev, rows);

    // The tempo values are those the merge wrote, in the sorted order.
    std::vector<std::pair<int64_t, int32_t>> timed;
    std::vector<std::string> got = lines(conductor);
    // The merge leaves the table sorted and with final times, so its rows match the tempo events
    // in the order they appear in the chunk.
    for (int32_t i = 0; i < tempo.count; ++i) timed.push_back({tempo.rows[i].abstime, 0});
    size_t k = 0;
    for (const std::string& l : got) {
      size_t at = l.find(" Meta 51 ");
      if (at != std::string::npos && k < timed.size()) {
        timed[k++].second = static_cast<int32_t>(std::stoul(l.substr(at + 9), nullptr, 16));
      }
    }
    // Each record must have given exactly one value before the bytes are compared.
    ASSERT_EQ(k, timed.size());
    EXPECT_EQ(events_of(conductor), insert_one_at_a_time(ev, timed)) << "round " << round;
  }
}

}  // namespace
