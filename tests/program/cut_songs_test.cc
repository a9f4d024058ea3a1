// Copies of the example cut short, as a broken download leaves them: each
// is refused as before or converted with a warning, never silently into a
// file that lacks part of the song.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "captured_context.h"
#include "program_runner.h"

namespace {

using program_runner::read_file;
using program_runner::RunResult;
using program_runner::Sandbox;

const std::string kSong = read_file(KELVO_SOURCE_DIR "/examples/song.zmd");

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

std::string truncated(int track) { return format_text(msg::kTrackTruncated, track); }
std::string outside(int track) { return format_text(msg::kTrackOutsideFile, track); }

TEST(CutSongs, WhereTheCutFallsDecidesTheWarnings) {
  // Track 1 starts within the first 100 bytes, track 2 before byte 300,
  // track 3 before byte 500; each track's end mark is the byte before the
  // next one's start.
  const struct {
    size_t length;
    std::vector<std::string> warnings;
  } cases[] = {
      {100, {outside(2), outside(3), truncated(1)}},
      {200, {outside(2), outside(3), truncated(1)}},
      {300, {outside(3), truncated(2)}},
      {400, {outside(3), truncated(2)}},
      {500, {truncated(3)}},
  };
  Sandbox box;
  for (const auto& c : cases) {
    box.put("cut.zmd", kSong.substr(0, c.length));
    RunResult r = box.run({"cut.zmd"});
    EXPECT_EQ(r.status, 0) << c.length;
    EXPECT_TRUE(box.has("cut.MID")) << c.length;
    size_t listed = 0;
    for (const std::string& w : c.warnings) {
      EXPECT_EQ(count(r.err, w), 1u) << c.length << ": " << w;
      listed += 1;
    }
    EXPECT_EQ(count(r.err, "Warning:"), listed) << c.length << "\n" << r.err;
  }
}

TEST(CutSongs, NoCutIsSilent) {
  Sandbox box;
  box.put("song.zmd", kSong);
  RunResult whole = box.run({"song.zmd"});
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(count(whole.err, "Warning:"), 0u);
  const std::string midi = box.get("song.MID");
  // Every seventh length (each run is a process; under the sanitizers a
  // slow one) and the last bytes, where the last track's end mark is.
  std::vector<size_t> lengths;
  for (size_t length = 0; length < kSong.size(); length += 7) lengths.push_back(length);
  for (size_t length = kSong.size() - 8; length < kSong.size(); ++length) lengths.push_back(length);
  for (size_t length : lengths) {
    box.put("cut.zmd", kSong.substr(0, length));
    RunResult r = box.run({"cut.zmd"});
    if (r.status == 1) {
      EXPECT_NE(r.err.find("Error:"), std::string::npos) << length;
      EXPECT_FALSE(box.has("cut.MID")) << length;
      continue;
    }
    ASSERT_EQ(r.status, 0) << length;
    for (int track = 1; track <= 3; ++track) EXPECT_LE(count(r.err, truncated(track)), 1u) << length;
    // Only a cut behind everything the tracks play (the last end mark,
    // after the closing fade has ended the track) gives the whole song.
    if (box.get("cut.MID") != midi) {
      EXPECT_GT(count(r.err, "Warning:"), 0u) << length;
    }
    std::filesystem::remove(box / "cut.MID");
  }
}

}  // namespace
