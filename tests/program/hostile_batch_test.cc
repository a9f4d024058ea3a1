// kelvo --batch on collections that fight back: paths that are no regular
// files, links planted where the MIDI files go, signals in the middle of a
// run. Each run is the program as a user runs it, with a timeout, so that a
// run that hangs fails the test instead of holding it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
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

RunOptions within(unsigned seconds) {
  RunOptions o;
  o.timeout_seconds = seconds;
  return o;
}

TEST(HostileBatch, APathThatIsNoRegularFileFailsWithoutWaiting) {
  Sandbox box;
  box.put("a.zmd", song());
  ASSERT_EQ(mkfifo((box / "pipe.zmd").c_str(), 0600), 0);
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{"a.zmd", "pipe.zmd"}, std::vector<std::string>{"a.zmd", "/dev/zero"}}) {
    std::vector<std::string> args = {"--batch", "--lang=en", "--report=r.json"};
    args.insert(args.end(), paths.begin(), paths.end());
    RunResult r = box.run(args, within(20));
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
  fs::create_symlink("../home/notes.txt", box / "archive/A.MID");
  fs::create_symlink("../home/new.txt", box / "archive/B.MID");  // dangling
  RunResult r = box.run({"--batch", "--lang=en", "archive"}, within(20));
  EXPECT_EQ(r.status, 1);
  for (const char* link : {"archive/A.MID", "archive/B.MID"}) {
    EXPECT_TRUE(fs::is_symlink(box / link)) << link;
    EXPECT_NE(r.err.find(std::string(link) + " is a symbolic link; it was not followed."), std::string::npos) << r.err;
  }
  EXPECT_EQ(box.get("home/notes.txt"), "my notes");
  EXPECT_FALSE(fs::exists(box / "home/new.txt"));
  EXPECT_TRUE(fs::is_regular_file(box / "archive/C.MID"));
}

TEST(HostileBatch, TheSourceItselfIsNoDestination) {
  Sandbox box;
  box.put("B.MID", song());
  RunResult r = box.run({"--batch", "--lang=en", "B.MID"}, within(20));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("B.MID: the destination is the source itself."), std::string::npos) << r.err;
  EXPECT_EQ(box.get("B.MID"), song());
}

}  // namespace
