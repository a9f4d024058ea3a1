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

}  // namespace
