// The driver's fixed texts, byte for byte in code page 932 ("～" is 81 60),
// against copies converted here independently of the build's table.
#include "base/messages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "captured_context.h"

using namespace kelvo::internal;

namespace {

TEST(Messages, DriverTextsInCodePage932) {
  const struct {
    const char* built;
    const char* utf8;
  } cases[] = {
      {msg::kBanner, "ZMD(V2) to MID converter version 1.61, by Marnoth.\n"},
      {msg::kNoInputFile, "Error: 入力ファイルが指定されていません。\n"},
      {msg::kTimerAMode, "TIMER-Aモードです。\n"},
      {msg::kFmTracksToo, "FMトラックも変換します。\n"},
      {msg::kEmbedInit, "ドライバの送る初期化コードを埋め込みます。\n"},
      {msg::kAdjustLoopsOn, "[do]～[loop]の展開回数を自動調整します。\n"},
      {msg::kAdjustingLoops, "[do]～[loop]の展開回数を調整します。\n"},
      {msg::kSettingSync, "\nSetting Synchronous."},
      {msg::kCompleted, "Completed.\n"},
      {msg::kNoDestination, "Error: destination file is not specified.\n"},
      {msg::kFileNotFound, "%s\tError: file not found.\n"},
      {msg::kReadError, "%s\tError: read error.\n"},
      {msg::kNotZmd, "Error: %sは ZMD形式のフォーマットではありません。\n"},
      {msg::kZmusicV3,
       "Error: Z-MUSIC V3 のデータは変換出来ません。\nDrosk.x(ソルマさん作)やquelb.x(拙作)をお使い下さい。\n"
       "ちなみに、前者がお勧めです:-)\n"},
      {msg::kModifiedDriver, "Warning: 改造したZ-MUSICのデータは恐らく変換に失敗するでしょう。\n"},
      {msg::kOpenFailed, "\nError: ファイルのオープンに失敗しました。\n"},
      {msg::kWriteFailed, "\nError: ファイルの書き込みに失敗しました。\n"},
      {msg::kOptionTooLong, "option:オプション文字列が長すぎます。\n"},
      {msg::kThirdInputFile, "入力ファイルが３つ以上存在します。\n"},
      {msg::kTooManyInputs, "Error: 入力ファイルが多すぎます。\n"},
      {msg::kNoNameE, "-e:ファイル名が指定されていません。\n"},
      {msg::kNoNameG, "-g:ファイル名が指定されていません。\n"},
      {msg::kNoNameO, "-o:ファイル名が指定されていません。\n"},
      {msg::kInvalidNumber.japanese, "%s:無効な数字を指定しました。\n"},
      {msg::kNumberTooBig.japanese, "%s:数字が大きすぎます。\n"},
      {msg::kInvalidSwitch.japanese, "%s:無効なスイッチを指定しました。\n"},
      {msg::kNumberOverflow, "無効な数字を指定しました。\n"},
      {msg::kMemMasterInitFailed, "memMaster initialize failed.\n"},
      {msg::kMallocFailed, "malloc failed.\n"},
      {msg::kReallocAttempt, "%s: %p -> %d"},
      {msg::kReallocFailed, "realloc failed.\n"},
      {msg::kMemoryLeakFound, "MEMORY LEAK FOUND: mallocated table search failed.\n(%p [%c]%s)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(c.built), cp932(c.utf8)) << c.utf8;
  EXPECT_EQ(std::string(msg::kAdjustLoopsOn).substr(4, 2), "\x81\x60");
}

// The printf conversions of a format, each whole ("%.2d", "%ld"), in order.
std::vector<std::string> conversions(const char* format) {
  std::vector<std::string> out;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    const char* start = p++;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0123456789.*hlLqjzt", *p)) ++p;
    if (!*p) {
      out.push_back(std::string(start) + "<unended>");
      break;
    }
    out.emplace_back(start, static_cast<size_t>(p - start + 1));
  }
  return out;
}

// What each conversion reads from the arguments: the length modifier and
// the kind ("d", "ld", "u" for o u x X, "s", "p", "c"), with "*" as an int
// of its own. Flags, width and precision read nothing.
std::vector<std::string> argument_kinds(const char* format) {
  std::vector<std::string> out;
  for (const std::string& c : conversions(format)) {
    std::string length;
    for (char ch : c.substr(1, c.size() - 2)) {
      if (ch == '*') out.push_back("d");
      if (std::strchr("hlLqjzt", ch)) length += ch;
    }
    char kind = c.back();
    if (kind == 'i') kind = 'd';
    if (std::strchr("ouxX", kind)) kind = 'u';
    out.push_back(length + kind);
  }
  return out;
}

TEST(Messages, ConversionsFindEveryPlaceholderWhole) {
  EXPECT_EQ(conversions("%s: %p -> %d"), (std::vector<std::string>{"%s", "%p", "%d"}));
  EXPECT_EQ(conversions("at %ld, 100%% %.2X"), (std::vector<std::string>{"%ld", "%.2X"}));
  EXPECT_EQ(conversions("plain"), std::vector<std::string>{});
  EXPECT_EQ(argument_kinds("%.2x %02X %i %ld %*d %s"),
            (std::vector<std::string>{"u", "u", "d", "ld", "d", "d", "s"}));
}

// A message whose English reads other arguments than its Japanese would
// print garbage or read the wrong argument in one language only; only
// MSG_EN_ARGS entries, whose callers pass each language its own set, may.
TEST(Messages, BothLanguagesTakeTheSameArguments) {
  ASSERT_GT(message_forms().size(), 100u);
  int own = 0;
  for (const MessageForms& m : message_forms()) {
    EXPECT_EQ(conversions(m.japanese_utf8), conversions(m.japanese)) << m.name;
    if (m.english_own_arguments) {
      ++own;
      continue;
    }
    EXPECT_EQ(argument_kinds(m.english), argument_kinds(m.japanese)) << m.name;
  }
  EXPECT_GT(own, 0);
}

TEST(Messages, SplitMessagesGiveEachLanguageItsArguments) {
  const struct {
    Language language;
    TextEncoding encoding;
    std::string expected;
  } cases[] = {
      {Language::kJapanese, TextEncoding::kCp932, cp932("t0:無効な数字を指定しました。\n")},
      {Language::kJapanese, TextEncoding::kUtf8, "t0:無効な数字を指定しました。\n"},
      {Language::kEnglish, TextEncoding::kCp932, "Error: -T: give a number from 1 to 262144.\n"},
  };
  for (const auto& c : cases) {
    CapturedContext cap;
    cap.ctx.messages.language = c.language;
    cap.ctx.messages.encoding = c.encoding;
    update_message_style(cap.ctx.messages);
    print_split(cap.ctx.messages, msg::kInvalidNumber, std::tuple{"t0"}, std::tuple{"-T", 1, 262144});
    EXPECT_EQ(cap.messages(), c.expected);
  }
}

// In English every message that ends or refuses the run begins "Error:",
// every warning "Warning:" (after the line feeds that end a progress line);
// hex values are written one way, as $CF.
TEST(Messages, EnglishPrefixesAndHexValues) {
  // Refusals whose Japanese system text has no "Error:" of its own.
  const std::set<std::string> errors = {
      "kTooManyInputs", "kNoNameE",         "kNoNameG",          "kNoNameO",          "kInvalidNumber",
      "kNumberTooBig",  "kInvalidSwitch",   "kNumberOverflow",   "kUnknownOption",    "kBadOptionValue",
      "kMemMasterInitFailed", "kMallocFailed", "kReallocFailed", "kMemoryLeakFound", "kSigReadFailed",
      "kMddNotFound",   "kMddUnreadable",   "kMddNotExclusive",  "kWaveNumberTooLarge", "kWaveNumberReserved",
  };
  // Notes that go on: damaged structure, the signature file, the walkers.
  const std::set<std::string> warnings = {
      "kOptionTooLong",      "kThirdInputFile",   "kRepeatStartBroken", "kTooManyRepeatEnds",
      "kEndingMisplaced",    "kLoopWithoutDo",    "kCmdOldSwitches",    "kCmdLoneRepeatByte",
      "kUndefinedCommonCommand", "kSigDataFormatError", "kSigTooManyNames", "kSigTooManySettings",
      "kSigTimeFormatError", "kSigKeyFormatError", "kSigKeyUnsupported", "kSigTimeOutOfRange",
      "kSigBarTooLarge",     "kTempoWalkChannel", "kTempoWalkUnknown",  "kWalkSystemByte",
      "kMarkUnpaired",       "kCutStrayData",     "kCutWalkStrayData",
  };
  for (const MessageForms& m : message_forms()) {
    const std::string japanese = m.japanese_utf8;
    std::string english = m.english;
    english.erase(0, english.find_first_not_of('\n'));
    const bool error = errors.count(m.name) || japanese.find("Error:") != std::string::npos;
    const bool warning = warnings.count(m.name) || japanese.find("Warning:") != std::string::npos;
    if (error) {
      EXPECT_EQ(english.rfind("Error: ", 0), 0u) << m.name;
    }
    if (warning) {
      EXPECT_EQ(english.rfind("Warning: ", 0), 0u) << m.name;
    }
    if (!error && !warning) {
      EXPECT_EQ(english.find("Error"), std::string::npos) << m.name;
      EXPECT_EQ(english.find("Warning"), std::string::npos) << m.name;
    }
    // No "FFH", no bare or lower-case hex conversion.
    for (size_t at = english.find('H'); at != std::string::npos; at = english.find('H', at + 1)) {
      bool hex_before = at > 0 && std::isxdigit(static_cast<unsigned char>(english[at - 1])) &&
                        std::isupper(static_cast<unsigned char>(english[at - 1]));
      EXPECT_FALSE(hex_before && (at + 1 == english.size() || !std::isalnum(static_cast<unsigned char>(english[at + 1]))))
          << m.name;
    }
    for (const std::string& c : conversions(m.english)) {
      if (c.back() != 'x' && c.back() != 'X') continue;
      EXPECT_EQ(c.back(), 'X') << m.name;
      size_t at = std::string(m.english).find(c);
      EXPECT_TRUE(at > 0 && m.english[at - 1] == '$') << m.name;
    }
  }
}

TEST(Messages, EveryFormIsTheSameMessage) {
  std::vector<std::string> names;
  for (const MessageForms& m : message_forms()) {
    names.push_back(m.name);
    EXPECT_EQ(cp932(m.japanese_utf8), m.japanese) << m.name;
    for (const char* p = m.english; *p; ++p) {
      ASSERT_LT(static_cast<unsigned char>(*p), 0x80) << m.name;
    }
    // Only lines that the Japanese usage text leaves out are empty there;
    // no English text is missing.
    EXPECT_NE(m.english[0], '\0') << m.name;
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(Messages, MessageInPicksTheForm) {
  EXPECT_EQ(message_in(msg::kAdjustingLoops, Language::kJapanese, TextEncoding::kCp932), msg::kAdjustingLoops);
  EXPECT_STREQ(message_in(msg::kAdjustingLoops, Language::kJapanese, TextEncoding::kUtf8),
               "[do]～[loop]の展開回数を調整します。\n");
  EXPECT_STREQ(message_in(msg::kAdjustingLoops, Language::kEnglish, TextEncoding::kCp932),
               "Fitting the loops to the longest track.\n");
  EXPECT_STREQ(message_in(msg::kTitle, Language::kEnglish, TextEncoding::kUtf8), "TITLE:%s\n");
  // The banner is the same everywhere; fixed texts and other texts pass through.
  EXPECT_STREQ(message_in(msg::kBanner, Language::kEnglish, TextEncoding::kUtf8), msg::kBanner);
  EXPECT_EQ(message_in(msg::kSigKeyName, Language::kEnglish, TextEncoding::kUtf8), msg::kSigKeyName);
  const char other[] = "TITLE:%s\n";
  EXPECT_EQ(message_in(other, Language::kEnglish, TextEncoding::kUtf8), other);
}

TEST(Messages, SignatureKeysStayInCodePage932) {
  EXPECT_EQ(std::string(msg::kSigKeyName), cp932("楽:"));
  EXPECT_EQ(std::string(msg::kSigKeyCopyright), cp932("著:"));
  EXPECT_EQ(std::string(msg::kSigKeyTime), cp932("拍:"));
  EXPECT_EQ(std::string(msg::kSigKeyKey), cp932("調:"));
}

}  // namespace
