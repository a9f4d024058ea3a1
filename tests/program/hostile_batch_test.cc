// kelvo --batch on collections that fight back: paths that are no regular
// files, links planted where the MIDI files go, signals in the middle of a
// run. Each run is the program as a user runs it, with a timeout, so that a
// run that hangs fails the test instead of holding it.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "base/messages.h"
#include "long_song.h"
#include "program_runner.h"
#include "report_reader.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

namespace fs = std::filesystem;
using program_runner::as_string;
using program_runner::RunOptions;
using program_runner::RunResult;
using program_runner::Sandbox;

std::string song() {
  ZmdBuilder b;
  b.track(9, note(60, 48, 40));
  return as_string(b.build());
}

// A collection of `count` songs that take a while each, in box/big.
void build_big(const Sandbox& box, int count) {
  // The song text is built once and stored `count` times, so a big collection costs little to set
  // up. Numbering starts at 1000 to keep the names equally long, so that they sort in the order of
  // k: s1000, s1001, and so on.
  fs::create_directories(box / "big");
  const std::string song = long_song(20000);
  for (int k = 0; k < count; ++k) box.put("big/s" + std::to_string(1000 + k) + ".zmd", song);
}

int midi_files(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".MID";
  return n;
}

// Waits until `n` MIDI files are in `dir` (or 20 s have passed).
void wait_for_midi_files(const fs::path& dir, int n) {
  // Running into the deadline is not reported to the caller. The tests have to notice it
  // themselves through what they check after the run.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (midi_files(dir) < n && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

RunOptions within(unsigned seconds) {
  RunOptions o;
  o.timeout_seconds = seconds;
  return o;
}

TEST(HostileBatch, APathThatIsNoRegularFileFailsWithoutWaiting) {
  Sandbox box;
  box.put("a.zmd", song());
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
  // /dev/zero below is the opposite case: it opens at once but has no end to read up to.
  ASSERT_EQ(mkfifo((box / "pipe.zmd").c_str(), 0600), 0);
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{"a.zmd", "pipe.zmd"}, std::vector<std::string>{"a.zmd", "/dev/zero"}}) {
    std::vector<std::string> args = {"--batch", "--lang=en", "--report=r.json"};
    args.insert(args.end(), paths.begin(), paths.end());
    RunResult r = box.run(args, within(20));
    // One bad path makes the whole run end with 1, yet a.zmd beside it must still be converted and
    // the bad path must be listed as failed in the report.
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(paths[1] + ": not a regular file."), std::string::npos) << r.err;
    EXPECT_TRUE(box.has("a.MID"));
    EXPECT_NE(box.get("r.json").find("\"failed\""), std::string::npos);
  }
}

TEST(HostileBatch, NoWriteThroughALinkAtTheDestination) {
  Sandbox box;
  fs::create_directories(box / "archive");
  fs::create_directories(box / "home");
  box.put("home/notes.txt", "my notes");
  box.put("archive/A.ZMD", song());
  box.put("archive/B.ZMD", song());
  box.put("archive/C.ZMD", song());
  // A relative link target is resolved from the folder that holds the link, so "../home/notes.txt"
  // means home/notes.txt in the sandbox.
  fs::create_symlink("../home/notes.txt", box / "archive/A.MID");
  fs::create_symlink("../home/new.txt", box / "archive/B.MID");  // dangling
  RunResult r = box.run({"--batch", "--lang=en", "archive"}, within(20));
  EXPECT_EQ(r.status, 1);
  for (const char* link : {"archive/A.MID", "archive/B.MID"}) {
    EXPECT_TRUE(fs::is_symlink(box / link)) << link;
    EXPECT_NE(r.err.find(std::string(link) + " is a symbolic link; it was not followed."), std::string::npos) << r.err;
  }
  EXPECT_EQ(box.get("home/notes.txt"), "my notes");
  // Creating a file through the dangling link would make its target appear, which is why the
  // absence of new.txt matters as much as the unchanged notes.
  EXPECT_FALSE(fs::exists(box / "home/new.txt"));
  EXPECT_TRUE(fs::is_regular_file(box / "archive/C.MID"));
}

TEST(HostileBatch, TheSourceItselfIsNoDestination) {
  Sandbox box;
  // The destination takes the source's name with the extension .MID, so a source already called
  // B.MID maps onto itself.
  box.put("B.MID", song());
  RunResult r = box.run({"--batch", "--lang=en", "B.MID"}, within(20));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("B.MID: the destination is the source itself."), std::string::npos) << r.err;
  EXPECT_EQ(box.get("B.MID"), song());
}

TEST(HostileBatch, EverySignalThatEndsARunKeepsTheAccount) {
  const int kCount = 300;
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    Sandbox box;
    build_big(box, kCount);
    pid_t pid = box.start({"--batch", "--lang=en", "--jobs=1", "--report=r.json", "big"}, within(60));
    // Waiting for two finished files makes sure the signal lands in the middle of the run, with
    // some songs done and, out of 300, many still to do.
    wait_for_midi_files(box / "big", 2);
    kill(pid, signal_number);
    RunResult r = box.finish(pid);
    if (r.status == 0 && midi_files(box / "big") == kCount) GTEST_SKIP() << "the run ended before the signal";
    // The status follows the shell's convention of 128 plus the signal number: 143 for SIGTERM,
    // 129 for SIGHUP, 130 for SIGINT.
    EXPECT_EQ(r.status, 128 + signal_number) << r.err;
    // The summary, and a report of every song that was done.
    EXPECT_NE(r.err.find(" songs: "), std::string::npos) << r.err;
    report_reader::Json report;
    ASSERT_TRUE(report_reader::JsonParser(box.get("r.json")).parse(report)) << signal_number;
    // The report and the folder must agree: a song listed without its file, or a file without its
    // entry, breaks the equality.
    EXPECT_EQ(report["songs"].items.size(), static_cast<size_t>(midi_files(box / "big"))) << signal_number;
    EXPECT_FALSE(box.has("r.json.tmp"));
  }
}

TEST(HostileBatch, AClosedPipeOnStandardErrorEndsTheRunWithItsReport) {
  // kelvo --batch ... 2>&1 | head -1
  Sandbox box;
  build_big(box, 200);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);  // the program holds only the end it opens
  RunOptions o = within(60);
  // /proc/self is resolved by the process that opens the path, so this number names the pipe only
  // where the descriptor is still open under it, as in a forked child before it executes the
  // program.
  o.stderr_path = "/proc/self/fd/" + std::to_string(ends[1]);
  pid_t pid = box.start({"--batch", "--jobs=1", "--report=r.json", "big"}, o);
  // The test's own copy of the write end has to go, or the read loop below would never see the end
  // of the pipe if the program exits without writing a newline.
  close(ends[1]);
  char c = 0;
  while (read(ends[0], &c, 1) == 1 && c != '\n') {
  }
  // With the last read end closed, the program's next write to standard error raises SIGPIPE,
  // hence the 128 + 13 = 141 expected below.
  close(ends[0]);
  RunResult r = box.finish(pid);
  if (r.status == 0) GTEST_SKIP() << "the run ended before the pipe closed";
  EXPECT_EQ(r.status, 128 + SIGPIPE);
  report_reader::Json report;
  ASSERT_TRUE(report_reader::JsonParser(box.get("r.json")).parse(report));
  EXPECT_EQ(report["songs"].items.size(), static_cast<size_t>(midi_files(box / "big")));
}

TEST(HostileBatch, AReportThatCannotBeCreatedIsRefusedFirst) {
  Sandbox box;
  box.put("a.zmd", song());
  fs::create_directory(box / "dir");
  for (const char* report : {"--report=no/such/dir/r.json", "--report=dir"}) {
    RunResult r = box.run({"--batch", "--lang=en", report, "a.zmd"}, within(20));
    EXPECT_EQ(r.status, 1) << report;
    EXPECT_NE(r.err.find("the report cannot be written"), std::string::npos) << r.err;
    // No a.MID shows that the report path was checked before any song was converted, not at the
    // end of the run.
    EXPECT_FALSE(box.has("a.MID")) << report;
  }
}

TEST(HostileBatch, TheReportTellsNamesInUtf8WhateverTheStream) {
  // Standard error is a file, so the messages there are code page 932.
  Sandbox box;
  fs::create_directories(box / "t");
  box.put("t/ソング.zmd", "not a song");
  ASSERT_EQ(mkfifo((box / "t/パイプ.zmd").c_str(), 0600), 0);
  RunResult r = box.run({"--batch", "--report=r.json", "t", "t/パイプ.zmd"}, within(20));
  EXPECT_EQ(r.status, 1);
  report_reader::Json report;
  ASSERT_TRUE(report_reader::JsonParser(box.get("r.json")).parse(report));
  const std::vector<report_reader::Json>& songs = report["songs"].items;
  ASSERT_EQ(songs.size(), 2u);
  for (const report_reader::Json& song : songs) {
    // The source name must occur byte for byte inside the message. A message left in code page 932
    // would not contain the UTF-8 name.
    EXPECT_NE(song["first_message"].text.find(song["source"].text), std::string::npos) << song["first_message"].text;
  }
}

TEST(HostileBatch, ASecondInterruptCancelsTheRunningSongs) {
  // Modulated notes up to the bound of stepped clocks: a second a song.
  const std::string input =
      program_runner::read_file(std::string(KELVO_SOURCE_DIR) + "/fuzz/regressions/clock-bound-modulated-notes");
  ASSERT_GT(input.size(), 5u);
  // The input starts with one byte and two big-endian 16-bit lengths, then two blocks of those
  // lengths; the song follows. With bytes 1 to 4 being 00 10 00 20, it starts at 5 + 16 + 32 = 53.
  // The casts keep bytes from 0x80 up from turning negative where char is signed.
  const size_t sides = 5 + (static_cast<uint8_t>(input[1]) << 8 | static_cast<uint8_t>(input[2])) +
                       (static_cast<uint8_t>(input[3]) << 8 | static_cast<uint8_t>(input[4]));
  Sandbox box;
  fs::create_directories(box / "slow");
  for (const char* name : {"slow/a.zmd", "slow/b.zmd", "slow/c.zmd"}) box.put(name, input.substr(sides));
  pid_t pid = box.start({"--batch", "--lang=en", "--jobs=1", "--report=r.json", "slow"}, within(60));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGINT);
  // The pause keeps the interrupts apart: a second SIGINT arriving while the first is still
  // pending would be merged with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto second = std::chrono::steady_clock::now();
  kill(pid, SIGINT);
  RunResult r = box.finish(pid);
  // The bound is shorter than the second or so a song takes, so a run that lets the current song
  // finish is likely to miss it.
  EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(700));
  EXPECT_EQ(r.status, 130) << r.err;
  report_reader::Json report;
  ASSERT_TRUE(report_reader::JsonParser(box.get("r.json")).parse(report));
  // The song that was running is listed as cancelled; none after it began.
  const std::vector<report_reader::Json>& songs = report["songs"].items;
  ASSERT_FALSE(songs.empty());
  EXPECT_LT(songs.size(), 3u);
  EXPECT_EQ(songs.back()["result"].text, "cancelled");
  EXPECT_EQ(songs.back()["status"].number, 13);
  EXPECT_EQ(midi_files(box / "slow"), 0);
}

TEST(HostileBatch, FailedWritesLeaveNoEmptyFoldersUnderTheOutDir) {
  Sandbox box;
  fs::create_directories(box / "col/a/deep");
  fs::create_directories(box / "col/b");
  box.put("col/a/deep/x.zmd", long_song(2000));
  box.put("col/b/y.zmd", long_song(2000));
  box.put("col/small.zmd", song());
  RunOptions limited = within(20);
  limited.file_size_limit = 1500;  // the small song's file fits, the others' do not
  RunResult r = box.run({"--batch", "--lang=en", "--quiet", "--out-dir=out", "col"}, limited);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("writing the MIDI file failed (" + std::string(std::strerror(EFBIG)) + ")"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_regular_file(box / "out/small.MID"));
  // The folders mirrored for the failed songs must be gone. Checking out/a covers out/a/deep as
  // well, while out itself stays because small.MID is in it.
  EXPECT_FALSE(fs::exists(box / "out/a"));
  EXPECT_FALSE(fs::exists(box / "out/b"));
}

// Sixteen tracks of 60,000 notes: a song that needs some tens of
// megabytes while it converts.
std::string large_song() {
  Bytes t;
  for (int i = 0; i < 60000; ++i) {
    // The pitch runs through the twelve values 60 to 71 and starts over. All sixteen tracks share
    // these bytes, which gives 960,000 notes in a song.
    Bytes n = note(60 + i % 12, 12, 10);
    t.insert(t.end(), n.begin(), n.end());
  }
  ZmdBuilder b;
  for (int k = 0; k < 16; ++k) b.track(static_cast<uint8_t>(9 + k), t);
  return as_string(b.build());
}

TEST(HostileBatch, ASongOutOfMemoryBesideOthersIsConvertedAgainAlone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the bound";
#endif
  Sandbox box;
  fs::create_directories(box / "big");
  const std::string large = large_song();
  for (int k = 0; k < 6; ++k) box.put("big/s" + std::to_string(k) + ".zmd", large);
  // Room for one song at a time, not for six.
  RunOptions bounded = within(60);
  bounded.address_space_limit = 100L << 20;
  RunResult alone = box.run({"--batch", "--lang=en", "--jobs=1", "big"}, bounded);
  // The run with one job is the yardstick: if a single song does not fit into the 100 MiB of
  // address space, the run with six jobs would prove nothing.
  if (alone.status != 0) GTEST_SKIP() << "one song alone does not fit here: " << alone.err;
  // Clears the results of the first run, so that the six files counted at the end can only come
  // from the second.
  for (const auto& e : fs::directory_iterator(box / "big"))
    if (e.path().extension() == ".MID") fs::remove(e.path());
  RunResult together = box.run({"--batch", "--lang=en", "--jobs=6", "big"}, bounded);
  EXPECT_EQ(together.status, 0) << together.err;
  EXPECT_EQ(midi_files(box / "big"), 6);
}

}  // namespace
