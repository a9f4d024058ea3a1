#include "base/file_names.h"

#include <gtest/gtest.h>
#include <string>

using namespace kelvo::internal;

namespace {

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

TEST(FileNames, ExtensionIsTheLastDotOfTheFileName) {
  const struct {
    const char* name;
    size_t start;
  } cases[] = {
      {"song.zmd", 4}, {"song", 4}, {".zmd", 4}, {"a.b.c", 3}, {"-", 1}, {"", 0},
      // Dots in directory names are no extension, with either separator.
      {"old.dir\\song", 12}, {"../out", 6}, {"../build.v2/out", 15}, {"build.v2/tune", 13},
      {"build.v2/tune.zmd", 13}, {"dir/", 4},
      // A dot at the file name's first byte starts no extension either.
      {"dir/.hidden", 11}, {"dir/.hidden.zmd", 11}, {"/.x", 3},
      // Shift_JIS "ソ" (83 5C) ends no directory part.
      {"\x83\x5C.d", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_start(c.name), c.start) << c.name;
}

}  // namespace
