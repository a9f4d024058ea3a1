// Sources whose names begin with "-": behind "--" they are files, and so are
// the destinations taken from them; "-", -c and -o - keep their meaning.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/messages.h"
#include "captured_context.h"
#include "program_runner.h"

namespace {

using program_runner::read_file;
using program_runner::RunOptions;
using program_runner::RunResult;
using program_runner::Sandbox;
using Files = std::set<std::string>;

const std::string kSong = read_file(KELVO_SOURCE_DIR "/examples/song.zmd");

// The MIDI file of the example, as a plain run writes it.
std::string reference_midi() {
  Sandbox box;
  box.put("song.zmd", kSong);
  box.run({"song.zmd"});
  return box.get("song.MID");
}

enum class Out { kNothing, kMidi, kUsage };

TEST(DashNames, BehindDoubleDashTheyAreFiles) {
  using enum Out;
  const struct {
    std::vector<std::string> args;
    bool song_on_stdin;
    int status;
    Files written;         // besides the sources
    Out out;
  } cases[] = {
      {{"--", "-x.zmd"}, false, 0, {"-x.MID"}, kNothing},
      {{"--", "-x"}, false, 0, {"-x.MID"}, kNothing},  // -x.zmd is found with its extension added
      {{"-l2", "--", "sub/-x.zmd"}, false, 0, {"-x.MID"}, kNothing},  // into the current directory
      {{"-o", "out", "--", "-x.zmd"}, false, 0, {"out.MID"}, kNothing},
      {{"-o", "-", "--", "-x.zmd"}, false, 0, {}, kMidi},
      {{"-c", "--", "-x.zmd"}, false, 0, {}, kMidi},
      // "-" is standard input wherever it stands, and wants a destination.
      {{"-c", "--", "-"}, true, 0, {}, kMidi},
      {{"--", "-"}, true, 11, {}, kNothing},
      // Without "--" the name is a switch group: -x wants a number.
      {{"-x.zmd"}, false, 1, {}, kUsage},
  };
  const std::string midi = reference_midi();
  ASSERT_FALSE(midi.empty());
  for (const auto& c : cases) {
    std::string what = c.args.back() + " after " + c.args.front();
    Sandbox box;
    box.put("-x.zmd", kSong);
    std::filesystem::create_directory(box / "sub");
    box.put("sub/-x.zmd", kSong);
    RunOptions opt;
    if (c.song_on_stdin) opt.stdin_bytes = kSong;
    RunResult r = box.run(c.args, opt);
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
    Files expected = c.written;
    expected.insert({"-x.zmd", "sub"});
    EXPECT_EQ(box.files(), expected) << what;
    for (const std::string& name : c.written) EXPECT_EQ(box.get(name), midi) << what;
    EXPECT_EQ(r.out, c.out == kMidi ? midi : c.out == kUsage ? usage_text() : "") << what;
  }
}

// The refusal stays as it was; in English a name that is a file adds how
// to give it.
TEST(DashNames, WithoutDoubleDashTheRefusalHintsAtIt) {
  Sandbox box;
  box.put("-x.zmd", kSong);
  RunResult r = box.run({"-x.zmd"});
  EXPECT_EQ(r.err, std::string(msg::kBanner) + format_text(msg::kInvalidNumber.japanese, "-x.zmd"));
  r = box.run({"--lang=en", "-x.zmd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(msg::kBanner) + "Error: -x: give a number from 0 to 127.\n" +
                       "\tA source whose name begins with - goes after --: kelvo -- -x.zmd\n");
  // No hint when no such file exists.
  r = box.run({"--lang=en", "-x.abc"});
  EXPECT_EQ(r.err, std::string(msg::kBanner) + "Error: -x: give a number from 0 to 127.\n");
}

}  // namespace
