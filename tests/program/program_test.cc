// The built program, run as a user runs it: exit status, the bytes on
// standard output and standard error, and the files left in the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "captured_context.h"
#include "base/messages.h"
#include "midi_reader.h"
#include "program/posix_host.h"
#include "program_runner.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

using program_runner::as_string;
using program_runner::RunOptions;
using program_runner::RunResult;
using program_runner::Sandbox;
namespace fs = std::filesystem;
using Files = std::set<std::string>;

const std::string kBanner = msg::kBanner;
const std::string kCompleted = msg::kCompleted;
const std::string kEndOfTrack("\xFF\x2F\x00", 3);

std::string song(int tracks = 2, uint8_t version = 0x20) {
  ZmdBuilder b;
  b.version(version);
  for (int k = 0; k < tracks; ++k) b.track(static_cast<uint8_t>(9 + k % 16), note(60 + k % 12, 48, 40));
  return as_string(b.build());
}

// One track of `notes` quarter notes: a large MIDI file with a short log.
std::string long_song(int notes) {
  Bytes t;
  for (int i = 0; i < notes; ++i) t = cat({t, note(60 + i % 12, 48, 40)});
  ZmdBuilder b;
  b.track(9, t);
  return as_string(b.build());
}

// The progress lines of song(tracks): every track is a converted MIDI track.
std::string progress(int tracks) {
  std::string s;
  for (int k = 0; k < tracks; ++k) s += format_text(msg::kMidiConverting, 1 + k % 16) + msg::kTrackDone;
  return s;
}

// A format-1 file of `chunks` chunks with the division, whose chunks fill it
// exactly, each ending with End of Track.
void expect_valid_midi(const std::string& midi, int chunks, int division = 48) {
  ASSERT_GE(midi.size(), 14u);
  std::string header("MThd\0\0\0\6\0\1\0", 11);
  header += static_cast<char>(chunks);
  header += static_cast<char>(division >> 8);
  header += static_cast<char>(division & 0xFF);
  EXPECT_EQ(midi.substr(0, 14), header);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(midi.data());
  size_t pos = 14;
  int seen = 0;
  while (pos + 8 <= midi.size()) {
    EXPECT_EQ(midi.substr(pos, 4), "MTrk");
    size_t len = midi_reader::be32(p + pos + 4);
    ASSERT_LE(pos + 8 + len, midi.size());
    EXPECT_EQ(midi.substr(pos + 8 + len - 3, 3), kEndOfTrack);
    pos += 8 + len;
    ++seen;
  }
  EXPECT_EQ(pos, midi.size());
  EXPECT_EQ(seen, chunks);
}

TEST(Program, EmptyCommandLinePrintsTheUsage) {
  Sandbox box;
  RunResult r = box.run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, usage_text());
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(box.files(), Files{});
}

TEST(Program, ConvertsASongNextToTheCurrentDirectory) {
  Sandbox box;
  fs::create_directory(box / "in");
  box.put("in/song.zmd", song(3));
  RunResult r = box.run({"in/song.zmd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + progress(3) + kCompleted);
  // The destination lands in the current directory; no temporary is left.
  EXPECT_EQ(box.files(), (Files{"in", "song.MID"}));
  expect_valid_midi(box.get("song.MID"), 4);
}

TEST(Program, ConvertsTheBundledExample) {
  Sandbox box;
  RunResult r = box.run({std::string(KELVO_SOURCE_DIR) + "/examples/song.zmd", "-o", "song.mid"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.substr(0, kBanner.size()), kBanner);
  EXPECT_EQ(r.err.substr(r.err.size() - kCompleted.size()), kCompleted);
  expect_valid_midi(box.get("song.MID"), 4);
}

TEST(Program, ZeroTracksGiveOnlyTheConductor) {
  Sandbox box;
  box.put("empty.zmd", song(0));
  RunResult r = box.run({"empty.zmd"});
  EXPECT_EQ(r.status, 0);
  std::string midi = box.get("empty.MID");
  expect_valid_midi(midi, 1);
}

TEST(Program, SeventyNineTracksAreConverted) {
  Sandbox box;
  box.put("big.zmd", song(79));
  RunResult r = box.run({"big.zmd", "-t1"});
  EXPECT_EQ(r.status, 0);
  expect_valid_midi(box.get("big.MID"), 80);
}

TEST(Program, StartUpMessagesInTheirOrder) {
  Sandbox box;
  box.put("s.zmd", song());
  RunResult r = box.run({"-jIma", "s.zmd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner + msg::kTimerAMode + msg::kFmTracksToo + msg::kEmbedInit + msg::kAdjustLoopsOn +
                       progress(2) + kCompleted);
}

TEST(Program, ModifiedDriverDataIsWarnedAbout) {
  Sandbox box;
  box.put("mod.zmd", song(1, 0xF0));
  RunResult r = box.run({"mod.zmd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner + msg::kModifiedDriver + progress(1) + kCompleted);
  EXPECT_TRUE(box.has("mod.MID"));
}

struct Failure {
  std::vector<std::string> args;
  std::string zmd;  // written as s.zmd unless empty
  int status;
  std::string message;
};

TEST(Program, FailuresLeaveNoOutputFile) {
  Bytes negative = ZmdBuilder().build();
  negative[10] = 0x80;
  Bytes outside = ZmdBuilder().build();
  outside.resize(11);  // the track count is cut short
  const std::vector<Failure> cases = {
      {{"-j"}, "", 1, msg::kNoInputFile},
      {{"nothing.zmd"}, "", 1, format_text(msg::kFileNotFound, "nothing.zmd")},
      {{"s.zmd"}, "not a song", 1, format_text(msg::kNotZmd, "s.zmd")},
      {{"s.zmd"}, song(1, 0x31), 1, msg::kZmusicV3},
      {{"s.zmd"}, song(80), 1, format_text(msg::kTooManyTracks, 80)},
      {{"s.zmd"}, as_string(negative), 1, format_text(msg::kNegativeTrackCount, -32768)},
      {{"s.zmd"}, as_string(outside), 1, msg::kBadTrackTable},
      {{"-"}, "", 11, msg::kNoDestination},
      {{"-", "s.zmd"}, "", 11, std::string(msg::kThirdInputFile) + msg::kNoDestination},
      {{"s.zmd", "-"}, song(), 1, msg::kTooManyInputs},
      {{"s.zmd", "-o", "no/such/dir/out"}, song(), 1, progress(2) + msg::kOpenFailed},
  };
  for (const Failure& f : cases) {
    Sandbox box;
    Files before;
    if (!f.zmd.empty()) {
      box.put("s.zmd", f.zmd);
      before.insert("s.zmd");
    }
    RunResult r = box.run(f.args);
    std::string what = f.args[0] + (f.args.size() > 1 ? " " + f.args[1] : "");
    EXPECT_EQ(r.status, f.status) << what;
    EXPECT_EQ(r.err, kBanner + f.message) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(box.files(), before) << what;
  }
}

TEST(Program, RefusedSwitchPrintsTheUsageAndStatusOne) {
  Sandbox box;
  RunResult r = box.run({"-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kBanner + format_text(msg::kInvalidSwitch.japanese, "q"));
  EXPECT_EQ(r.out, usage_text());
}

TEST(Program, TrackOutsideTheFileBecomesAnEmptyTrack) {
  ZmdBuilder b;
  b.track(9, note(60, 48, 40)).track(10, note(62, 48, 40));
  Bytes z = b.build();
  Bytes far = be32(100000);
  std::copy(far.begin(), far.end(), z.begin() + 18);  // second row
  Sandbox box;
  box.put("s.zmd", as_string(z));
  RunResult r = box.run({"s.zmd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner + format_text(msg::kTrackOutsideFile, 2) + progress(2) + kCompleted);
  expect_valid_midi(box.get("s.MID"), 3);
}

TEST(Program, StandardInputToStandardOutput) {
  Sandbox box;
  std::string zmd = song(2);
  RunOptions in;
  in.stdin_bytes = zmd;
  RunResult r = box.run({"-", "-c"}, in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner + progress(2) + kCompleted);
  expect_valid_midi(r.out, 3);
  EXPECT_EQ(box.files(), Files{});

  // The same song from a file, written to a file, gives the same bytes.
  box.put("s.zmd", zmd);
  RunResult f = box.run({"s.zmd"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(box.get("s.MID"), r.out);

  RunResult named = box.run({"-", "-o", "piped"}, in);
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(box.get("piped.MID"), r.out);

  RunOptions empty;
  RunResult e = box.run({"-", "-c"}, empty);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, kBanner + format_text(msg::kNotZmd, "-"));
  EXPECT_EQ(e.out, "");
}

TEST(Program, NamesKeepTheirCaseAndSourcesAreFoundIgnoringIt) {
  Sandbox box;
  box.put("SONG.ZMD", song());
  RunResult r = box.run({"song", "-oOut.Mid"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(box.files(), (Files{"SONG.ZMD", "Out.MID"}));

  RunResult d = box.run({"Song.Zmd"});
  EXPECT_EQ(d.status, 0);
  EXPECT_TRUE(box.has("SONG.MID"));

  // An absolute path begins with "/" and is still a source.
  RunResult abs = box.run({(box / "SONG.ZMD").string(), "/o", "abs"});
  EXPECT_EQ(abs.status, 0);
  EXPECT_TRUE(box.has("abs.MID"));
}

TEST(Program, ErrorFileTakesTheMessagesAfterTheBanner) {
  Sandbox box;
  box.put("s.zmd", song());
  RunResult r = box.run({"-e", "Log.Txt", "s.zmd", "extra.zmd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(box.get("Log.Txt"), std::string(msg::kThirdInputFile) + progress(2) + kCompleted);

  RunResult bad = box.run({"-ENo/Dir/log", "s.zmd"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, kBanner + format_text(msg::kErrFileOpenFailed, "No/Dir/log"));
  EXPECT_EQ(box.files(), (Files{"s.zmd", "s.MID", "Log.Txt"}));
}

TEST(Program, DestinationIsReplacedWholeOrNotAtAll) {
  Sandbox box;
  // The limit below holds the log but not the MIDI data.
  box.put("s.zmd", long_song(200));
  box.put("s.MID", "old contents");
  chmod((box / "s.MID").c_str(), 0640);

  // A write that fails part way (the file size limit is below the size of
  // the MIDI data) leaves the old destination and no temporary file.
  RunOptions limited;
  limited.file_size_limit = 500;
  RunResult failed = box.run({"s.zmd"}, limited);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, kBanner + progress(1) + msg::kWriteFailed);
  EXPECT_EQ(box.get("s.MID"), "old contents");
  EXPECT_EQ(box.files(), (Files{"s.zmd", "s.MID"}));

  RunResult ok = box.run({"s.zmd"});
  EXPECT_EQ(ok.status, 0);
  expect_valid_midi(box.get("s.MID"), 2);
  struct stat st;
  ASSERT_EQ(stat((box / "s.MID").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(box.files(), (Files{"s.zmd", "s.MID"}));
}

TEST(Program, DevicesAndLinksAreWrittenThrough) {
  Sandbox box;
  box.put("s.zmd", song());
  fs::create_symlink("/dev/null", box / "null.MID");
  RunResult r = box.run({"s.zmd", "-o", "null.MID"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_symlink(box / "null.MID"));

  fs::create_symlink("/dev/full", box / "full.MID");
  RunResult full = box.run({"s.zmd", "-o", "full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, kBanner + progress(2) + msg::kWriteFailed);
  EXPECT_TRUE(fs::is_symlink(box / "full.MID"));

  // A link to a regular file: the file is replaced, the link stays.
  box.put("real.MID", "old");
  fs::create_symlink("real.MID", box / "link.MID");
  RunResult link = box.run({"s.zmd", "-o", "link"});
  EXPECT_EQ(link.status, 0);
  EXPECT_TRUE(fs::is_symlink(box / "link.MID"));
  expect_valid_midi(box.get("real.MID"), 3);
  EXPECT_EQ(box.files(), (Files{"s.zmd", "null.MID", "full.MID", "real.MID", "link.MID"}));
}

TEST(Program, DestinationsNamedAsDevicesAreWrittenAsNamed) {
  Sandbox box;
  box.put("s.zmd", song());
  RunResult null = box.run({"s.zmd", "-o", "/dev/null"});
  EXPECT_EQ(null.status, 0);
  EXPECT_EQ(null.err, kBanner + progress(2) + kCompleted);

  RunResult full = box.run({"s.zmd", "-o", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, kBanner + progress(2) + msg::kWriteFailed);
  EXPECT_FALSE(fs::exists("/dev/null.MID"));
  EXPECT_FALSE(fs::exists("/dev/full.MID"));

  // A FIFO without the extension: its reader gets the whole file.
  ASSERT_EQ(mkfifo((box / "pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = program_runner::read_file(box / "pipe"); });
  RunResult piped = box.run({"s.zmd", "-o", "pipe"});
  // Should the program never open the pipe, this lets the reader finish.
  int unblock = open((box / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  reader.join();
  EXPECT_EQ(piped.status, 0);
  expect_valid_midi(received, 3);
  EXPECT_EQ(box.files(), (Files{"s.zmd", "pipe"}));

  // A regular file of that name is no device: the destination gets ".MID".
  Sandbox plain;
  plain.put("s.zmd", song());
  plain.put("pipe", "not a pipe");
  EXPECT_EQ(plain.run({"s.zmd", "-o", "pipe"}).status, 0);
  EXPECT_EQ(plain.get("pipe"), "not a pipe");
  EXPECT_EQ(received, plain.get("pipe.MID"));
}

TEST(Program, ConversionsInOneProcessAreIndependent) {
  // The same conversion run twice in-process, with in-memory streams, gives
  // the bytes and messages of the program.
  Sandbox box;
  box.put("s.zmd", song(5));
  RunResult r = box.run({"s.zmd", "-c"});
  ASSERT_EQ(r.status, 0);
  for (int i = 0; i < 2; ++i) {
    std::string zmd_path = (box / "s.zmd").string();
    std::vector<std::string> args = {"kelvo", zmd_path, "-c"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    char* out_buf = nullptr;
    char* err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    FILE* out = open_memstream(&out_buf, &out_len);
    FILE* err = open_memstream(&err_buf, &err_len);
    EXPECT_EQ(run_program(3, argv.data(), stdin, out, err), 0);
    std::fclose(err);
    std::fclose(out);
    EXPECT_EQ(std::string(out_buf, out_len), r.out);
    EXPECT_EQ(std::string(err_buf, err_len), r.err);
    std::free(out_buf);
    std::free(err_buf);
  }
}

}  // namespace
