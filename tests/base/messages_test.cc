// The driver's fixed texts, byte for byte in code page 932 ("～" is 81 60),
// against copies converted here independently of the build's table.
#include "base/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "captured_context.h"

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
      {msg::kInvalidNumber, "%s:無効な数字を指定しました。\n"},
      {msg::kNumberTooBig, "%s:数字が大きすぎます。\n"},
      {msg::kInvalidSwitch, "%s:無効なスイッチを指定しました。\n"},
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

}  // namespace
