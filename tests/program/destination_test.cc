// The destination writer stopped by a signal part way: a child process
// writes a large file and is signalled as soon as it has the new contents
// open; the directory must then hold the old file, unchanged, and nothing
// else.
#include "program/destination.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

using namespace kelvo::internal;

namespace {

namespace fs = std::filesystem;
using Files = std::set<std::string>;

bool unnamed_files_work(const fs::path& dir) {
#ifdef O_TMPFILE
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
#else
  (void)dir;
  return false;
#endif
}

TEST(Destination, SignalPartWayLeavesTheOldFileAndNothingElse) {
  // 512 MiB in pieces that all show the same block: long enough to write
  // that the signal lands while the file is being written.
  const std::vector<uint8_t> block(1 << 20, 0x5A);
  const std::vector<std::span<const uint8_t>> pieces(512, std::span<const uint8_t>(block));
  const struct {
    Temporary temporary;
    int signal_number;
    bool old_file;
  } cases[] = {
      {Temporary::kNamed, SIGINT, true},
      {Temporary::kNamed, SIGTERM, true},
      {Temporary::kNamed, SIGHUP, true},
      {Temporary::kNamed, SIGPIPE, true},
      {Temporary::kNamed, SIGTERM, false},
      {Temporary::kUnnamedWhereSupported, SIGTERM, true},
      // An unnamed file is gone with the process, whatever ends it.
      {Temporary::kUnnamedWhereSupported, SIGKILL, true},
      {Temporary::kUnnamedWhereSupported, SIGKILL, false},
  };
  for (const auto& c : cases) {
    program_runner::Sandbox box;
    std::string what = std::string(c.temporary == Temporary::kNamed ? "named " : "unnamed ") +
                       strsignal(c.signal_number) + (c.old_file ? " over a file" : "");
    if (c.temporary != Temporary::kNamed && !unnamed_files_work(box.dir())) {
      std::cout << "no unnamed files here: " << what << " not tried\n";
      continue;
    }
    if (c.old_file) box.put("song.MID", "old contents");
    const std::string target = (box / "song.MID").string();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
      _exit(write_destination_file(target, pieces, c.temporary) == WriteStatus::kWritten ? 0 : 1);
    }
    bool writing = program_runner::wait_until_open_in(pid, box.dir());
    kill(pid, c.signal_number);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(writing) << what;
    ASSERT_TRUE(WIFSIGNALED(status)) << what;
    EXPECT_EQ(WTERMSIG(status), c.signal_number) << what;
    EXPECT_EQ(box.files(), c.old_file ? Files{"song.MID"} : Files{}) << what;
    if (c.old_file) {
      EXPECT_EQ(box.get("song.MID"), "old contents") << what;
    }
  }
}

TEST(Destination, BothWaysWriteTheSameFile) {
  const std::vector<uint8_t> a = {1, 2, 3}, b = {4, 5};
  const std::vector<std::span<const uint8_t>> pieces = {a, b};
  for (Temporary t : {Temporary::kNamed, Temporary::kUnnamedWhereSupported}) {
    for (bool old_file : {false, true}) {
      program_runner::Sandbox box;
      if (old_file) {
        box.put("song.MID", "old contents");
        fs::permissions(box / "song.MID", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      }
      EXPECT_EQ(write_destination_file((box / "song.MID").string(), pieces, t), WriteStatus::kWritten);
      EXPECT_EQ(box.get("song.MID"), std::string("\1\2\3\4\5", 5));
      EXPECT_EQ(box.files(), Files{"song.MID"});
      if (old_file) {
        EXPECT_EQ(fs::status(box / "song.MID").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      }
    }
  }
}

// Threads writing destinations at once (as a batch does) each keep a
// temporary of their own, and a signal removes all of them.
TEST(Destination, ThreadsWritingAtOnceKeepTheirTemporariesApart) {
  constexpr int kThreads = 8;
  for (Temporary t : {Temporary::kNamed, Temporary::kUnnamedWhereSupported}) {
    program_runner::Sandbox box;
    std::vector<std::thread> threads;
    std::vector<int> written(kThreads, 0);
    for (int k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        const std::vector<uint8_t> bytes(4096, static_cast<uint8_t>(k));
        const std::vector<std::span<const uint8_t>> pieces = {bytes};
        const std::string target = (box / ("song" + std::to_string(k) + ".MID")).string();
        // Over the thread's own earlier file, so that every round needs a
        // second name for a moment.
        for (int round = 0; round < 40; ++round) {
          if (write_destination_file(target, pieces, t) == WriteStatus::kWritten) ++written[k];
        }
      });
    }
    for (std::thread& th : threads) th.join();
    Files want;
    for (int k = 0; k < kThreads; ++k) {
      EXPECT_EQ(written[k], 40) << k;
      std::string name = "song" + std::to_string(k) + ".MID";
      want.insert(name);
      EXPECT_EQ(box.get(name), std::string(4096, static_cast<char>(k))) << name;
    }
    EXPECT_EQ(box.files(), want);
  }

  const std::vector<uint8_t> block(1 << 20, 0x5A);
  const std::vector<std::span<const uint8_t>> pieces(256, std::span<const uint8_t>(block));
  program_runner::Sandbox box;
  Files old;
  for (int k = 0; k < 4; ++k) {
    std::string name = "song" + std::to_string(k) + ".MID";
    box.put(name, "old contents");
    old.insert(name);
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
      threads.emplace_back([&, k] {
        write_destination_file((box / ("song" + std::to_string(k) + ".MID")).string(), pieces, Temporary::kNamed);
      });
    }
    for (std::thread& th : threads) th.join();
    _exit(0);
  }
  bool writing = program_runner::wait_until_open_in(pid, box.dir());
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(writing);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(box.files(), old);
  for (const std::string& name : old) EXPECT_EQ(box.get(name), "old contents") << name;
}

// A name that is taken, as a file, a link or a dangling link, is left as it
// is and the call says so, so that the caller can look at it first.
TEST(Destination, CreateNewFileTakesOnlyANameNotThere) {
  const std::string bytes = "MThd new";
  const std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const struct {
    const char* taken_by;  // what stands at the name beforehand
    bool created;
  } cases[] = {{"nothing", true}, {"file", false}, {"link", false}, {"dangling link", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken_by);
    program_runner::Sandbox box;
    if (!unnamed_files_work(box.dir())) GTEST_SKIP() << "no unnamed files here";
    const std::string taken = c.taken_by;
    if (taken == "file") box.put("song.MID", "old contents");
    if (taken == "link" || taken == "dangling link") {
      if (taken == "link") box.put("other.MID", "old contents");
      fs::create_symlink("other.MID", box / "song.MID");
    }
    const Files before = box.files();
    EXPECT_EQ(create_new_file((box / "song.MID").string(), std::span(&piece, 1)), c.created);
    if (c.created) {
      EXPECT_EQ(box.files(), Files{"song.MID"});
      EXPECT_EQ(box.get("song.MID"), bytes);
    } else {
      EXPECT_EQ(box.files(), before);
      if (taken != "dangling link") {
        EXPECT_EQ(box.get("song.MID"), "old contents");
      }
      if (taken == "link") {
        EXPECT_TRUE(fs::is_symlink(box / "song.MID"));
      }
    }
  }
}

}  // namespace
