/*
 * Checks opening a file by a name whose letter case may differ from the one on disk. Tests fill a
 * fresh temporary directory with small files whose contents differ, so what is read back tells
 * which candidate was chosen, while `opened` gives the name as the disk spells it.
 */
#include "program/any_case.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kelvo::internal;

namespace {

namespace fs = std::filesystem;

class AnyCase : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelvo_names_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void make(const std::string& name, const std::string& contents) {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
  }
  std::string open_and_read(const std::string& name, std::string* opened) {
    int fd = open_file_any_case((dir_ / name).c_str(), 0, opened);
    if (fd < 0) return "<none>";
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
  }
  fs::path dir_;
};

TEST_F(AnyCase, ExactNameFirstThenAnyAsciiCase) {
  make("Song.ZMD", "upper");
  std::string opened;
  EXPECT_EQ(open_and_read("song.zmd", &opened), "upper");
  EXPECT_EQ(opened, (dir_ / "Song.ZMD").string());

  // 'S' (53) sorts before 's' (73), so byte order alone would still pick "upper" here.
  make("song.zmd", "exact");
  EXPECT_EQ(open_and_read("song.zmd", &opened), "exact");
  EXPECT_EQ(opened, (dir_ / "song.zmd").string());

  EXPECT_EQ(open_and_read("song.zm", &opened), "<none>");
}

TEST_F(AnyCase, OnlyTheLastComponentIsMatchedLoosely) {
  fs::create_directory(dir_ / "Sub");
  make("Sub/A.sig", "sig");
  std::string opened;
  EXPECT_EQ(open_and_read("Sub/a.SIG", &opened), "sig");
  EXPECT_EQ(open_and_read("sub/a.sig", &opened), "<none>");
}

TEST_F(AnyCase, SeveralCandidatesGiveTheFirstInByteOrder) {
  make("SONG.zmd", "B");
  make("Song.zmd", "C");
  std::string opened;
  EXPECT_EQ(open_and_read("song.ZMD", &opened), "B");
}

// The second bytes, 41 and 61, are ASCII 'A' and 'a', so folding byte by byte would confuse the
// two names. The ending is still matched loosely.
TEST_F(AnyCase, DoubleByteCharactersAreComparedExactly) {
  // Shift_JIS 83 41 and 83 61 are two different characters, not one in two
  // cases.
  make("\x83\x41.zmd", "a");
  std::string opened;
  EXPECT_EQ(open_and_read("\x83\x61.ZMD", &opened), "<none>");
  EXPECT_EQ(open_and_read("\x83\x41.ZMD", &opened), "a");
}

TEST_F(AnyCase, RelativeNamesAreLookedUpInTheCurrentDirectory) {
  make("Rel.Txt", "rel");
  fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  std::string opened;
  int fd = open_file_any_case("rel.txt", 0, &opened);
  // Restored before the assertion, which leaves the test on failure while TearDown deletes dir_.
  fs::current_path(cwd);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(opened, "Rel.Txt");
}

}  // namespace
