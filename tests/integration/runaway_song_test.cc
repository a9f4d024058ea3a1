// Songs whose jumps never let time pass, or whose closing fade can never
// finish: they must be refused, or ended with a warning, after a bounded
// amount of work and of messages.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "captured_context.h"
#include "shaping/note_engine.h"
#include "track/track_limits.h"
#include "track_asm.h"
#include "whole_song.h"

using namespace kelvo::internal;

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

// Repeats nested four deep around `body`: up to 255^4 passes.
Bytes four_deep(const Bytes& body, int innermost = 255) {
  TrackAsm t;
  int marks[4];
  for (int i = 0; i < 4; ++i) marks[i] = t.repeat_start(i == 3 ? innermost : 255);
  t.put(body);
  for (int i = 3; i >= 0; --i) t.repeat_end(marks[i]);
  return t.bytes();
}

// A broken repeat start inside the expansion prints its note on every pass,
// tens of millions of times before the command bound: the notes stop at the
// message bound, after one note saying so; the error that ends the
// conversion is written all the same.
TEST(RunawaySong, RepeatedNotesStopAtTheMessageBound) {
  ZmdBuilder b;
  b.track(9, four_deep(cat({rest(1), {0xC1, 0x00, 0x00}})));
  ConvertResult r = convert(b.build());
  EXPECT_EQ(r.status, 1);
  const std::string cut = format_text(msg::kMessagesCut, kMaxMessageBytes / (1024 * 1024));
  const std::string end = format_text(msg::kTooManyTrackCommands, static_cast<int>(kMaxTrackCommands));
  EXPECT_EQ(count_of(r.messages, cut), 1);
  ASSERT_GE(r.messages.size(), cut.size() + end.size());
  EXPECT_EQ(r.messages.substr(r.messages.size() - cut.size() - end.size()), cut + end);
  EXPECT_LE(r.messages.size(), static_cast<size_t>(kMaxMessageBytes) + cut.size() + end.size());
  // Only whole notes were written before the cut.
  std::string notes = r.messages.substr(0, r.messages.size() - cut.size() - end.size());
  EXPECT_EQ(notes.substr(notes.size() - std::string(msg::kRepeatStartBroken).size()), msg::kRepeatStartBroken);
}

// A circle of coda and tocoda that lets time pass runs until a work bound,
// printing two bracket notes a turn; the notes are cut at the bound, and a
// song that converts completely keeps its closing line.
TEST(RunawaySong, BracketNotesOfACircleStopAtTheMessageBound) {
  ZmdBuilder b;
  b.track(9, cat({{0xC0, 0x06}, rest(1), {0xC0, 0x07}}));
  ConvertResult r = convert(b.build());
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(r.messages.size(), static_cast<size_t>(kMaxMessageBytes) + 1000);
  EXPECT_EQ(count_of(r.messages, format_text(msg::kMessagesCut, 1L)), 1);

  // Five thousand passes of a repeat with a broken start inside: 130 kB of
  // notes, far below the bound, all written.
  TrackAsm t;
  int outer = t.repeat_start(50);
  int inner = t.repeat_start(100);
  t.put(cat({rest(1), {0xC1, 0x00, 0x00}})).repeat_end(inner).repeat_end(outer);
  ZmdBuilder ok;
  ok.track(9, t.bytes());
  ConvertResult whole = convert(ok.build());
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(count_of(whole.messages, msg::kRepeatStartBroken), 5000);
  EXPECT_EQ(whole.messages.substr(whole.messages.size() - std::string(msg::kCompleted).size()), msg::kCompleted);
}

// Five tracks, each just below the command bound of a track, pass the
// bound of the whole conversion.
TEST(RunawaySong, ManyLongTracksStopAtTheSongsCommandBound) {
  // 255 x 255 x 14 passes of a rest and a repeat end: 1.9 million commands.
  TrackAsm t;
  int a = t.repeat_start(255);
  int b2 = t.repeat_start(255);
  int c = t.repeat_start(14);
  t.put(rest(1)).repeat_end(c).repeat_end(b2).repeat_end(a);
  ZmdBuilder b;
  for (int k = 0; k < 5; ++k) b.track(static_cast<uint8_t>(9 + k), t.bytes());
  ConvertResult r = convert(b.build());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.midi.empty());
  const std::string end = format_text(msg::kTooManySongCommands, static_cast<int>(kMaxSongCommands));
  EXPECT_EQ(r.messages.substr(r.messages.size() - end.size()), end);
  EXPECT_NE(r.messages.find("MIDI ch 05 converting..."), std::string::npos);
}

// Long notes with a pitch modulation are stepped clock by clock; repeated up
// to the clock bound they would take seconds per track, so the stepped
// clocks of a conversion are bounded.
TEST(RunawaySong, ModulatedLongNotesStopAtTheClockStepBound) {
  TrackAsm t;
  t.put({0xE6, 0x00, 0x40});
  int outer = t.repeat_start(255);
  int inner = t.repeat_start(255);
  t.put(long_note(60, 0xFFFF, 0xFFF0)).repeat_end(inner).repeat_end(outer);
  ZmdBuilder b;
  b.track(9, t.bytes());
  ConvertResult r = convert(b.build());
  EXPECT_EQ(r.status, 1);
  const std::string end = format_text(msg::kTooManyClockSteps, static_cast<int>(kMaxClockSteps));
  EXPECT_EQ(r.messages, std::string(msg::kBanner) + "MIDI ch 01 converting..." + end);
}

// Chunk buffers of 96 MiB (-t98304) for the conductor and three tracks
// pass the bound of the memory a conversion may hold.
TEST(RunawaySong, BuffersBeyondTheMemoryBoundAreRefused) {
  ZmdBuilder b;
  b.track(9, note(60, 48, 40)).track(10, note(60, 48, 40)).track(11, note(60, 48, 40));
  ConvertResult r = convert(b.build(), {"-t98304"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.midi.empty());
  const std::string end = format_text(msg::kConversionTooLarge, static_cast<int>(kMaxTrackedBytes >> 20));
  EXPECT_EQ(r.messages.substr(r.messages.size() - end.size()), end);
  // Two tracks fit.
  ZmdBuilder two;
  two.track(9, note(60, 48, 40)).track(10, note(60, 48, 40));
  EXPECT_EQ(convert(two.build(), {"-t98304"}).status, 0);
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

namespace {

// A song of ordinary size whose closing fade can never finish: eight tracks
// with a software pitch LFO at every clock (-B1), each a [do]...[loop] of
// 64 notes with a fade-in in the body. Each track runs 2 + 1024 + 2 passes,
// three million clocks and 10 MB of pitch bends, and ends with the warning.
// The work bounds must leave such a song alone.
TEST(RunawaySong, ALargeSongWithAClosingFadeThatCannotFinishConverts) {
  Bytes lfo = cat({{0x99, 0x01, 0xFF}, {0x98, 0x02, 0xFF}, {0xD6}, be16(6), be16(0), {0xE8}, be16(0),
                   be16(0xFFFF), {0xE6}, be16(96)});
  Bytes body = cat({{0xA6, 0xFD}, notes(64, 60, 48, 40)});
  ZmdBuilder b;
  for (int k = 0; k < 8; ++k) b.track(static_cast<uint8_t>(9 + k), cat({lfo, loop_start(), body, loop_end()}));
  ConvertResult r = convert(b.build(), {"-B1"});
  ASSERT_EQ(r.status, 0) << r.messages.substr(r.messages.size() > 400 ? r.messages.size() - 400 : 0);
  EXPECT_GT(r.midi.size(), 64u << 20);
  EXPECT_EQ(count_of(r.messages, msg::kClosingFadeNeverEnds), 8);
  EXPECT_EQ(count_of(r.messages, "Error"), 0);
  EXPECT_EQ(count_of(r.messages, format_text(msg::kMessagesCut, 1L)), 0);
  // Every track played its passes: 1028 x 64 notes of three bytes and more.
  std::vector<Bytes> chunks = chunks_of(r.midi);
  ASSERT_EQ(chunks.size(), 9u);
  for (size_t k = 1; k < chunks.size(); ++k) {
    EXPECT_EQ(whole_song::detail::chunk_problem(chunks[k]), "") << k;
    EXPECT_GT(chunks[k].size(), 1028u * 64 * 48 * 3) << k;
  }
}

}  // namespace
