#include "base/file_names.h"
#include "program/any_case.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(FileNames, SjisLeadBytes) {
  for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(is_sjis_lead(static_cast<uint8_t>(b))) << b;
  for (int b : {0x00, 0x5C, 0x80, 0xA0, 0xDF, 0xFD, 0xFF}) EXPECT_FALSE(is_sjis_lead(static_cast<uint8_t>(b))) << b;
}

TEST(FileNames, Utf8NamesAreRecognised) {
  EXPECT_FALSE(is_multibyte_utf8("song.zmd"));             // ASCII only
  EXPECT_TRUE(is_multibyte_utf8("\xE3\x81\x82/song.zmd"));  // "あ"
  EXPECT_FALSE(is_multibyte_utf8("\x83\x5C\\song"));       // Shift_JIS "ソ"
  EXPECT_FALSE(is_multibyte_utf8("\xC0\xAF"));             // overlong "/"
  EXPECT_FALSE(is_multibyte_utf8("\xE3\x81"));             // cut short
}

TEST(FileNames, DirectoryPartEndsAfterTheLastSeparator) {
  const struct {
    const char* name;
    size_t length;
  } cases[] = {
      {"song.zmd", 0},
      {"C:\\music\\song.zmd", 9},
      {"C:song.zmd", 0},  // a drive prefix is no separator
      {"music/sub/song.zmd", 10},
      {"a\\b/c", 4},
      // Shift_JIS "ソ" is 83 5C: its second byte is no separator.
      {"\x83\x5C\\song", 3},
      {"\x83\x5Csong", 0},
      // UTF-8 "あ" is E3 81 82; read as Shift_JIS, 82 would hide the "/".
      {"dir\xE3\x81\x82/song.zmd", 7},
      // A lead byte at the very end has no second byte to step over.
      {"a/\x83", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(directory_part_length(c.name), c.length) << c.name;
}

TEST(FileNames, ExtensionStartsAtTheLastDotAfterTheFirstByte) {
  const struct {
    const char* name;
    size_t start;
  } cases[] = {
      {"song.zmd", 4}, {"song", 4}, {".zmd", 4}, {"a.b.c", 3}, {"old.dir\\song", 3}, {"-", 1}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_start(c.name), c.start) << c.name;
}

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
    FILE* f = open_file_any_case((dir_ / name).c_str(), "rb", opened);
    if (!f) return "<none>";
    char buf[64];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return std::string(buf, n);
  }
  fs::path dir_;
};

TEST_F(AnyCase, ExactNameFirstThenAnyAsciiCase) {
  make("Song.ZMD", "upper");
  std::string opened;
  EXPECT_EQ(open_and_read("song.zmd", &opened), "upper");
  EXPECT_EQ(opened, (dir_ / "Song.ZMD").string());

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
  FILE* f = open_file_any_case("rel.txt", "rb", &opened);
  fs::current_path(cwd);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(opened, "Rel.Txt");
}

}  // namespace
