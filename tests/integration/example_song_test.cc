// The bundled example song converts completely and shows what it is there
// to show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "whole_song.h"

using namespace kelvo::internal;

namespace {

using namespace whole_song;
using Lines = std::vector<std::string>;

std::string hex_of(const std::string& text) {
  return midi_reader::hex(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "");
}

ConvertResult convert_example(const std::vector<std::string>& switches = {}) {
  std::string dir = std::string(KELVO_SOURCE_DIR) + "/examples/";
  std::string zmd = read_file_bytes(dir + "song.zmd");
  return convert(Bytes(zmd.begin(), zmd.end()), switches, {{"song.sig", read_file_bytes(dir + "song.sig")}});
}

TEST(ExampleSong, ConductorCarriesTheSetUpInOrder) {
  ConvertResult r = convert_example();
  ASSERT_EQ(r.status, 0) << r.messages;
  ASSERT_EQ(smf_problem(r.midi), "");
  ASSERT_EQ(r.midi[11], 4);  // conductor and three tracks
  // Copyright first, then the title, tempo 120, the reset message, 4/4 and C
  // major; the melody's tempo 100 for the bar after the first ending of the
  // d.s. section (at 1152) and tempo 120 again at the coda (1536).
  EXPECT_EQ(r.events(0), (Lines{"0 Meta 02 " + hex_of("(C) 2026 the kelvo authors, free to use"),
                                "0 Meta 03 " + hex_of("kelvo example song"), "0 Meta 51 07A120",
                                "0 SysEx 41 10 42 12 40 00 7F 00 41 F7", "0 Meta 58 04021808",
                                "0 Meta 59 0000", "1152 Meta 51 0927C0", "1536 Meta 51 07A120",
                                "1536 End"}));
}

TEST(ExampleSong, TracksShowTheirStructure) {
  ConvertResult r = convert_example();
  ASSERT_EQ(r.status, 0);
  // Names from the signature file.
  EXPECT_EQ(r.events(1)[0], "0 Meta 03 " + hex_of("Melody"));
  EXPECT_EQ(r.events(2)[0], "0 Meta 03 " + hex_of("Chords"));
  EXPECT_EQ(r.events(3)[0], "0 Meta 03 " + hex_of("Bass"));

  // The melody: A B A X (the first phrase starts with C5 at 192 and 576),
  // the d.s. section (E5 at 960 and again at 1344), the loop body (E5 at
  // 1728, 2112) and its repetitions while the fade runs.
  std::vector<int> e5 = times_of(r.events(1), "On 76 110");
  std::vector<int> first(e5.begin(), e5.begin() + 8);
  EXPECT_EQ(first, (std::vector<int>{240, 528, 624, 960, 1344, 1728, 1920, 2112}));
  // The portamento note B4 bends up to C5 clock by clock.
  EXPECT_EQ(times_of(r.events(1), "Bend 42"), std::vector<int>{1153});

  // The bass waits for the melody's signal at 192.
  EXPECT_EQ(times_of(r.events(3), "On 48 100 ch2").front(), 192);

  // Every track fades out to silence and ends.
  for (size_t k = 1; k <= 3; ++k) {
    std::string ch = k == 1 ? "" : " ch" + std::to_string(k - 1);
    EXPECT_EQ(times_of(r.events(k), "CC 7 0" + ch).size(), 1u) << k;
    EXPECT_GT(end_time(r.events(k)), 2496) << k;
  }
  std::string melody = format_text(msg::kMidiConverting, 1) + msg::kSegnoText + msg::kToCodaText +
                       msg::kDsText + msg::kToCodaText + msg::kCodaText + msg::kDoText + msg::kLoopText +
                       msg::kTrackDone;
  EXPECT_NE(r.messages.find(melody), std::string::npos);
}

// -L0 is no mistake: it plays each [do]...[loop] body once, as -L1 does,
// fade-out included, and marks where the loop starts and ends with
// sequencer-specific events (FF 7F 02 58 00 and 58 01) for players that
// loop the song themselves.
TEST(ExampleSong, LoopCountZeroIsOnePassBetweenLoopMarks) {
  ConvertResult zero = convert_example({"-L0"});
  ConvertResult one = convert_example({"-L1"});
  ASSERT_EQ(zero.status, 0) << zero.messages;
  ASSERT_EQ(one.status, 0) << one.messages;
  // The same passes (the songs' temporary directories aside).
  EXPECT_EQ(zero.messages.substr(zero.messages.find("TITLE:")), one.messages.substr(one.messages.find("TITLE:")));
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    Lines plain, marks;
    for (const std::string& e : zero.events(k)) {
      bool mark = e.find(" Meta 7F 580") != std::string::npos;
      (mark ? marks : plain).push_back(e.substr(e.find(' ') + 1));
      if (!mark) plain.back() = e;
    }
    EXPECT_EQ(plain, one.events(k));
    // The conductor track has no loop; every other track one start and one end.
    EXPECT_EQ(marks, k == 0 ? Lines{} : (Lines{"Meta 7F 5800", "Meta 7F 5801"}));
  }
}

}  // namespace
