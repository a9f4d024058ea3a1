// The built program, run as a user runs it: exit status, the bytes on
// standard output and standard error, and the files left in the directory.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "captured_context.h"
#include "base/host.h"
#include "base/messages.h"
#include "midi_reader.h"
#include "program/posix_host.h"
#include "program_runner.h"
#include "track_asm.h"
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

// True when the bytes are a MIDI file whose chunks fill it exactly, the
// last one ending with End of Track.
bool is_whole_midi(const std::string& midi) {
  if (midi.size() < 14 || midi.compare(0, 4, "MThd") != 0) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(midi.data());
  size_t pos = 14;
  while (pos + 8 <= midi.size() && midi.compare(pos, 4, "MTrk") == 0) pos += 8 + midi_reader::be32(p + pos + 4);
  return pos == midi.size() && midi.compare(pos - 3, 3, kEndOfTrack) == 0;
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
      {{"s.zmd", "-o", "no/such/dir/out"}, song(), 1,
       progress(2) + format_text(msg::kOpenFailedBecause, std::strerror(ENOENT))},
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

// A song longer than the first room a stream is read into comes whole
// through standard input: each larger room keeps what the one before held.
TEST(Program, LongSongFromStandardInputIsReadWhole) {
  Sandbox box;
  Bytes notes;
  for (int i = 0; i < 50000; ++i) {
    const Bytes n = note(60 + i % 12, 48, 40);
    notes.insert(notes.end(), n.begin(), n.end());
  }
  ZmdBuilder b;
  b.track(9, notes);
  const std::string zmd = as_string(b.build());
  ASSERT_GT(zmd.size(), size_t{2} * 65536);  // two rooms grow
  box.put("s.zmd", zmd);
  RunResult f = box.run({"s.zmd", "-c"});
  RunOptions in;
  in.stdin_bytes = zmd;
  RunResult r = box.run({"-", "-c"}, in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(r.out, f.out);
  expect_valid_midi(r.out, 2);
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

// Where each file name's extension is: only in its last component, never in
// a directory's name.
TEST(Program, ExtensionsAreFoundInTheFileNameOnly) {
  const struct {
    std::vector<std::string> args;
    std::string subdir;
    Files written;  // besides the sandbox's own files
  } cases[] = {
      {{"song.zmd", "-o", "../out"}, "work", {"out.MID"}},
      {{"song.zmd", "-o", "../build.v2/out"}, "work", {"build.v2/out.MID"}},
      {{"song.zmd", "-o", "../build.v2/out.mid"}, "work", {"build.v2/out.MID"}},
      {{"build.v2/tune"}, "", {"tune.MID"}},
      {{"work/song"}, "", {"song.MID"}},
      {{"work/song.zmd", "-o", ".hidden"}, "", {".hidden.MID"}},
      {{"work/song.zmd", "-o", "build.v2/.hidden"}, "", {"build.v2/.hidden.MID"}},
  };
  for (const auto& c : cases) {
    Sandbox box;
    fs::create_directories(box / "work");
    fs::create_directories(box / "build.v2");
    box.put("work/song.zmd", song());
    box.put("build.v2/tune", song());
    Files before = box.tree();
    RunOptions opt;
    opt.directory = c.subdir;
    RunResult r = box.run(c.args, opt);
    std::string what = c.args[0] + (c.args.size() > 2 ? " -o " + c.args[2] : "");
    EXPECT_EQ(r.status, 0) << what;
    Files expected = before;
    expected.insert(c.written.begin(), c.written.end());
    EXPECT_EQ(box.tree(), expected) << what;
  }
}

TEST(Program, SideFileNamesKeepTheirDirectories) {
  Sandbox box;
  fs::create_directories(box / "build.v2");
  fs::create_directories(box / "data.v2");
  ZmdBuilder b;
  b.common(cat({{0x62}, text_bytes("setup")})).track(9, note(60, 48, 40));
  box.put("build.v2/tune", as_string(b.build()));
  box.put("build.v2/tune.sig", std::string(msg::kSigKeyName) + "Lead\n");
  box.put("build.v2/setup.MDD", "F0 41 10 42 12 40 00 7F 00 41 F7\r\n");
  // A file a rule that cut at a directory's dot would read instead.
  box.put("build.sig", "");
  RunResult r = box.run({"build.v2/tune"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, kBanner + format_text(msg::kSigReading, "build.v2/tune.sig") +
                       format_text(msg::kMddReading, "build.v2/setup.MDD") + progress(1) + kCompleted);
  EXPECT_TRUE(box.has("tune.MID"));
  EXPECT_FALSE(box.has("build.MID"));
}

TEST(Program, ASignatureFileThatCannotBeReadIsWarnedAboutAndLeftOut) {
  Sandbox box;
  box.put("s.zmd", song());
  RunResult plain = box.run({"s.zmd", "-o", "plain"});
  ASSERT_EQ(plain.status, 0);
  // A loop of links stands for any file that exists but cannot be opened
  // (a root user opens files of mode 000).
  fs::create_symlink("other.sig", box / "s.sig");
  fs::create_symlink("s.sig", box / "other.sig");
  RunResult r = box.run({"s.zmd", "--lang=en"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Warning: s.sig: the signature file cannot be read (" + std::string(std::strerror(ELOOP)) +
                       "); the song is converted without it."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(box.get("s.MID"), box.get("plain.MID"));
}

TEST(Program, ExistingDirectoryTakesTheFileUnderTheSourceName) {
  Sandbox box;
  fs::create_directories(box / "out.d");
  fs::create_directories(box / "in");
  box.put("in/song.zmd", song());
  for (const char* dir : {"out.d", "out.d/"}) {
    RunResult r = box.run({"in/song.zmd", "-o", dir});
    EXPECT_EQ(r.status, 0) << dir;
    EXPECT_EQ(box.tree(), (Files{"in/song.zmd", "out.d/song.MID"})) << dir;
    expect_valid_midi(box.get("out.d/song.MID"), 3);
  }

  // Standard input has no name to give the file.
  RunOptions in;
  in.stdin_bytes = song();
  RunResult piped = box.run({"-", "-o", "out.d"}, in);
  EXPECT_EQ(piped.status, 11);
  EXPECT_EQ(piped.err, kBanner + format_text(msg::kDestinationIsDirectory, "out.d"));
  EXPECT_EQ(box.tree(), (Files{"in/song.zmd", "out.d/song.MID"}));
}

// A song whose common section names the MDD file "setup".
std::string song_with_mdd() {
  ZmdBuilder b;
  b.common(cat({{0x62}, text_bytes("setup")})).track(9, note(60, 48, 40));
  return as_string(b.build());
}

TEST(Program, SideFilesThatAreNoRegularFilesAreNotWaitedFor) {
  Sandbox box;
  box.put("s.zmd", song());
  box.put("m.zmd", song_with_mdd());
  ASSERT_EQ(mkfifo((box / "s.sig").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((box / "setup.MDD").c_str(), 0600), 0);
  fs::create_directory(box / "dir.sig");
  RunOptions guard;  // a run that waits for a writer ends here instead
  guard.timeout_seconds = 10;

  // No signature file: the conversion goes on without one.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"s.zmd"}, {"s.zmd", "-g", "dir"}}) {
    RunResult r = box.run(args, guard);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_EQ(r.err, kBanner + progress(2) + kCompleted) << args.back();
  }
  // No MDD file: the song cannot be converted.
  RunResult mdd = box.run({"m.zmd"}, guard);
  EXPECT_EQ(mdd.status, 1);
  EXPECT_EQ(mdd.err, kBanner + format_text(msg::kMddNotFound, "setup.MDD"));
  EXPECT_FALSE(box.has("m.MID"));
}

TEST(Program, FilesPastTheBoundAreRefused) {
  const auto bound = static_cast<uintmax_t>(kMaxFileBytes);
  const struct {
    std::string file;  // made sparse, of `size` bytes
    uintmax_t size;
    std::string source;
    std::string message;
  } cases[] = {
      {"big.zmd", bound, "big.zmd", format_text(msg::kNotZmd, "big.zmd")},  // read: no song
      {"big.zmd", bound + 1, "big.zmd", format_text(msg::kFileTooLarge, "big.zmd")},
      {"s.sig", bound + 1, "s.zmd",
       format_text(msg::kSigReading, "s.sig") + format_text(msg::kFileTooLarge, "s.sig")},
      {"setup.MDD", bound + 1, "m.zmd",
       format_text(msg::kMddReading, "setup.MDD") + format_text(msg::kFileTooLarge, "setup.MDD")},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.put("s.zmd", song());
    box.put("m.zmd", song_with_mdd());
    box.put(c.file, "");
    fs::resize_file(box / c.file, c.size);
    RunResult r = box.run({c.source});
    EXPECT_EQ(r.status, 1) << c.file << " " << c.size;
    EXPECT_EQ(r.err, kBanner + c.message) << c.file << " " << c.size;
    EXPECT_EQ(box.files(), (Files{"s.zmd", "m.zmd", c.file})) << c.file;
  }
}

TEST(Program, EndlessStreamIsRefusedAtTheBound) {
  Sandbox box;
  RunOptions guard;
  guard.timeout_seconds = 30;
  RunResult r = box.run({"/dev/zero"}, guard);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kBanner + format_text(msg::kFileTooLarge, "/dev/zero"));
  // The bytes read so far and one step more, not the stream: about one and
  // a half times the bound, with room for the sanitizers' own memory.
  EXPECT_LT(r.peak_memory_kb, 4 * kMaxFileBytes / 1024);
  EXPECT_EQ(box.files(), Files{});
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

TEST(Program, LostMessagesAreReportedAtTheEnd) {
  Sandbox box;
  box.put("s.zmd", song());
  const std::string lost = format_text(msg::kMessagesLost, "/dev/full", "No space left on device");
  // The conversion is complete and its file written, but its messages are
  // gone: status 1, and one line on standard error says where they went.
  RunResult r = box.run({"s.zmd", "-e", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kBanner + lost);
  expect_valid_midi(box.get("s.MID"), 3);

  // A failed conversion keeps its own status and says it lost its message.
  RunResult failed = box.run({"-", "-e", "/dev/full", "--lang=en"});
  EXPECT_EQ(failed.status, 11);
  // Standard error itself, full: nowhere to say it, but the status says it.
  RunOptions full;
  full.stderr_path = "/dev/full";
  box.put("s.MID", "");
  RunResult unheard = box.run({"s.zmd"}, full);
  EXPECT_EQ(unheard.status, 1);
  expect_valid_midi(box.get("s.MID"), 3);

  auto english = [](const char* m) { return message_in(m, Language::kEnglish, TextEncoding::kCp932); };
  EXPECT_EQ(failed.err, english(msg::kBanner) +
                            format_text(english(msg::kMessagesLost), "/dev/full", "No space left on device"));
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
  EXPECT_EQ(failed.err, kBanner + progress(1) + format_text(msg::kWriteFailedBecause, std::strerror(EFBIG)));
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

// One track whose repeats play `outer` x `inner` x 8 notes: a MIDI file of
// many megabytes from a small song.
std::string repeated_song(int outer, int inner) {
  TrackAsm t;
  int a = t.repeat_start(outer);
  int b = t.repeat_start(inner);
  for (int i = 0; i < 8; ++i) t.put(note(60 + i, 12, 10));
  t.repeat_end(b).repeat_end(a);
  ZmdBuilder z;
  z.track(9, t.bytes());
  return as_string(z.build());
}

TEST(Program, SignalWhileWritingLeavesTheOldFileAndNoTemporary) {
  Sandbox sources;
  // Some megabytes of MIDI, so that the write lasts long enough to be caught
  // even on a busy machine.
  sources.put("s.zmd", repeated_song(250, 600));
  const std::string source = (sources / "s.zmd").string();
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    Sandbox box;
    // Signalled as soon as it holds a file of the destination's directory
    // open: the temporary it writes the MIDI data into. On a busy machine
    // the conversion may end before it is seen writing; then it runs again.
    bool writing = false;
    RunResult r;
    for (int attempt = 0; attempt < 20 && !writing; ++attempt) {
      box.put("s.MID", "old contents");
      pid_t pid = box.start({source});
      writing = program_runner::wait_until_open_in(pid, box.dir());
      if (writing) kill(pid, signal_number);
      r = box.finish(pid);
    }
    EXPECT_TRUE(writing) << signal_number;
    // A signal that comes while the file is given its name waits until it
    // has it: then the new file is there, whole.
    std::string now = box.get("s.MID");
    bool old = now == "old contents";
    EXPECT_TRUE(old || is_whole_midi(now)) << signal_number;
    if (old) {
      EXPECT_EQ(r.status, 128 + signal_number);
    }
    EXPECT_EQ(box.files(), Files{"s.MID"}) << signal_number;
  }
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
  EXPECT_EQ(full.err, kBanner + progress(2) + format_text(msg::kWriteFailedBecause, std::strerror(ENOSPC)));
  EXPECT_TRUE(fs::is_symlink(box / "full.MID"));

  // A link to a regular file: the file is replaced, the link stays.
  box.put("real.MID", "old");
  fs::create_symlink("real.MID", box / "link.MID");
  RunResult link = box.run({"s.zmd", "-o", "link"});
  EXPECT_EQ(link.status, 0);
  EXPECT_TRUE(fs::is_symlink(box / "link.MID"));
  expect_valid_midi(box.get("real.MID"), 3);
  EXPECT_EQ(box.files(), (Files{"s.zmd", "null.MID", "full.MID", "real.MID", "link.MID"}));

  // A dangling link: its target is created as a new file is, whole or not
  // at all, through a temporary in the target's directory.
  fs::create_directory(box / "sub");
  fs::create_symlink("sub/new.MID", box / "dangling.MID");
  box.put("long.zmd", long_song(200));
  RunOptions limited;
  limited.file_size_limit = 500;  // the log fits, the MIDI data does not
  RunResult cut = box.run({"long.zmd", "-o", "dangling"}, limited);
  EXPECT_EQ(cut.status, 1);
  EXPECT_FALSE(fs::exists(box / "sub/new.MID"));
  EXPECT_TRUE(fs::is_empty(box / "sub"));
  RunResult made = box.run({"s.zmd", "-o", "dangling"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::is_symlink(box / "dangling.MID"));
  expect_valid_midi(box.get("sub/new.MID"), 3);

  // The source itself, by any name, is never a destination.
  box.put("B.MID", song());
  fs::create_symlink("B.MID", box / "C.MID");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"B.MID"}, std::vector<std::string>{"B.MID", "-o", "C"}}) {
    RunResult own = box.run(args);
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.err, kBanner + format_text(msg::kDestinationIsSource, args.size() == 1 ? "B.MID" : "C.MID"));
    EXPECT_EQ(box.get("B.MID"), song());
  }
}

TEST(Program, DestinationsNamedAsDevicesAreWrittenAsNamed) {
  Sandbox box;
  box.put("s.zmd", song());
  RunResult null = box.run({"s.zmd", "-o", "/dev/null"});
  EXPECT_EQ(null.status, 0);
  EXPECT_EQ(null.err, kBanner + progress(2) + kCompleted);

  RunResult full = box.run({"s.zmd", "-o", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, kBanner + progress(2) + format_text(msg::kWriteFailedBecause, std::strerror(ENOSPC)));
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
