// Code page 932 to UTF-8: characters of every kind, against the readable
// text, and the bytes that do not decode.
#include "base/cp932_utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "captured_context.h"

using namespace kelvo::internal;

namespace {

TEST(Cp932ToUtf8, EveryKindOfCharacterComesBackAsWritten) {
  for (const char* utf8 : {"TITLE:abc\\~\t\n",             // ASCII, backslash and tilde as themselves
                           "ｶﾀｶﾅ｡ﾟ",                         // half-width katakana, single bytes
                           "[do]～[loop]の展開回数",           // ～ is 81 60
                           "表ソ能",                            // second bytes 5C, the backslash
                           "①Ⅰ㈱髙",                           // NEC and IBM extensions
                           "楽器名:ピアノ　テスト"}) {
    EXPECT_EQ(cp932_to_utf8(cp932(utf8)), utf8) << utf8;
  }
}

TEST(Cp932ToUtf8, BytesThatDoNotDecodeBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"\x80", r},                  // not a character
      {"\xFD\xFE\xFF", r + r + r},  // nor these
      {"ab\x82", "ab" + r},         // a lead byte at the end
      {"\x82\x0A" "c", r + "\nc"},  // a second byte out of range is kept
      {"\x85\x80", r},              // an undefined pair with a high second byte goes whole
      {"\x85\x40", r + "@"},        // one with an ASCII second byte keeps it
      {"\xEB\x41" "B", r + "AB"},   // an undefined pair keeps its ASCII second byte
      {std::string("\x82\xA0\0\x82\xA2", 5), std::string("あ\0い", 7)},
  };
  for (const auto& c : cases) EXPECT_EQ(cp932_to_utf8(c.in), c.out);
}

}  // namespace
