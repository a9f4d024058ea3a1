// The note-type commands through whole tracks, with the note engine writing
// their events: timing, ties, chords, strums, waits, long notes, running
// status and the growth of the chunk buffer.
#include <gtest/gtest.h>

#include "track_harness.h"

namespace {

using Events = std::vector<std::string>;

Bytes chord(int step, int gate, int strum, std::initializer_list<int> notes) {
  Bytes c = cat({{0xE2}, be16(step), be16(gate), {static_cast<uint8_t>(strum)}});
  int n = 0;
  for (int v : notes) {
    c.push_back(static_cast<uint8_t>(v));
    ++n;
  }
  for (; n < 8; ++n) c.push_back(0xFF);
  return c;
}

Bytes body(const TrackRun& r) { return Bytes(r.chunk.begin() + 8, r.chunk.end()); }

TEST(NoteCommands, PlainNoteLeavesTheRestOfItsStepPending) {
  // Bend centre, note-on, note-off 40 clocks later under running status;
  // the remaining 8 clocks of the step are the End of Track's delta.
  TrackRun r = run_track(9, note(60, 48, 40));
  EXPECT_EQ(body(r), (Bytes{0x00, 0xE0, 0x00, 0x40, 0x00, 0x90, 0x3C, 0x7F, 0x28, 0x3C, 0x00, 0x08, 0xFF, 0x2F, 0x00}));
}

TEST(NoteCommands, WithoutRunningStatusEveryEventCarriesItsStatus) {
  TrackInputs in;
  in.running_status_mode = 0;
  TrackRun r = run_track(9, note(60, 48, 40), in);
  EXPECT_EQ(body(r), (Bytes{0x00, 0xE0, 0x00, 0x40, 0x00, 0x90, 0x3C, 0x7F, 0x28, 0x90, 0x3C, 0x00, 0x08, 0xFF,
                            0x2F, 0x00}));
}

TEST(NoteCommands, TimingOfTiesChordsRestsAndWaits) {
  struct Case {
    const char* name;
    Bytes track;
    Events events;
  } cases[] = {
      {"start offset and rests delay the first note", cat({rest(20), note(60, 48, 40)}),
       {"20 Bend 0", "20 On 60 127", "60 Off 60", "68 End"}},
      {"tie into the same note keys it once", cat({note(60, 48, 0xFF), note(60, 48, 40)}),
       {"0 Bend 0", "0 On 60 127", "88 Off 60", "96 End"}},
      {"tie into a chord keys only the new notes", cat({note(60, 48, 0xFF), chord(48, 40, 0, {60, 64})}),
       {"0 Bend 0", "0 On 60 127", "48 On 64 127", "88 Off 60", "88 Off 64", "96 End"}},
      {"a rest carries a tie on", cat({note(60, 48, 0xFF), Bytes{0x80, 48, 40}}),
       {"0 Bend 0", "0 On 60 127", "88 Off 60", "96 End"}},
      {"gate longer than step ties", cat({note(60, 48, 60), note(60, 48, 40)}),
       {"0 Bend 0", "0 On 60 127", "88 Off 60", "96 End"}},
      {"chord together", chord(48, 40, 0, {60, 64, 67}),
       {"0 Bend 0", "0 On 60 127", "0 On 64 127", "0 On 67 127", "40 Off 60", "40 Off 64", "40 Off 67",
        "48 End"}},
      {"chord strummed", chord(48, 40, 4, {60, 64, 67}),
       {"0 Bend 0", "0 On 60 127", "4 On 64 127", "8 On 67 127", "40 Off 60", "40 Off 64", "40 Off 67",
        "48 End"}},
      {"wait lets time pass", cat({note(60, 48, 40), Bytes{0xD0, 24, 0}, note(62, 10, 5)}),
       {"0 Bend 0", "0 On 60 127", "40 Off 60", "72 On 62 127", "77 Off 62", "82 End"}},
      {"long note", long_note(60, 300, 290), {"0 Bend 0", "0 On 60 127", "290 Off 60", "300 End"}},
      {"long-note continuation lengthens an open tie",
       cat({note(60, 48, 0xFF), long_note(0xD0, 100, 0), note(60, 48, 40)}),
       {"0 Bend 0", "0 On 60 127", "188 Off 60", "196 End"}},
  };
  for (const Case& c : cases) {
    TrackInputs in;
    TrackRun r = run_track(9, c.track, in);
    EXPECT_EQ(r.events, c.events) << c.name;
  }
}

TEST(NoteCommands, GateLimitNeedsAnAtR) {
  // -r10 without any @R leaves the gates as they are.
  TrackInputs in;
  in.release_limit = 10;
  TrackRun r = run_track(9, note(60, 48, 30), in);
  EXPECT_EQ(r.events, (Events{"0 Bend 0", "0 On 60 127", "30 Off 60", "48 End"}));
}

TEST(NoteCommands, BufferGrowsBeforeTheCommandThatWouldPassTheHeadroom) {
  // 2500 notes of 6 bytes each pass 12 KiB of a 16 KiB buffer: it grows to
  // 32 KiB and every event is intact.
  Bytes track;
  for (int i = 0; i < 2500; ++i) {
    Bytes n = note(40 + i % 40, 12, 6);
    track.insert(track.end(), n.begin(), n.end());
  }
  TrackRun r = run_track(9, track);
  EXPECT_GT(r.chunk_size, 12 * 1024);
  EXPECT_EQ(r.capacity, 32 * 1024);
  ASSERT_EQ(r.events.size(), 1u + 5000u + 1u);
  EXPECT_EQ(r.events[4999], "29988 On 59 127");
  EXPECT_EQ(r.events[5000], "29994 Off 59");
  EXPECT_EQ(r.events[5001], "30000 End");
}

}  // namespace
