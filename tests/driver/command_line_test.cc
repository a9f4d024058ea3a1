/*
 * Checks how a list of arguments becomes ConversionOptions, which message and exit status a bad
 * one ends with, and when the usage text is written. Case tables go through parse(), which gives
 * every case a new CapturedContext and copies out what the run left, so no case sees another's
 * options or output. The error-file test calls parse_command_line itself, because it has to look
 * at the context while that is still alive. Expected messages come from the msg constants, so the
 * tests pin the choice of message and its arguments rather than its wording.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "captured_context.h"
#include "base/messages.h"
#include "base/options.h"

using namespace kelvo::internal;

namespace {

struct Parsed {
  int status = -1;  // -1: parsing returned
  ConversionOptions options;
  bool tempo_rounding = false;
  std::string messages;
  std::string out;
};

// The options are filled through a reference, so fields set before a refusal are still in the
// result. Messages and output are copied out before the context is destroyed at the end of this
// function.
Parsed parse(std::vector<std::string> args) {
  Parsed p;
  CapturedContext c;
  CommandLine line{args};
  p.status = c.status_of([&] { parse_command_line(c.ctx, line, p.options); });
  p.tempo_rounding = p.options.tempo_rounding;
  p.messages = c.messages();
  p.out = c.out();
  return p;
}

// The predicate sees the whole options struct, so one case can check several fields at once,
// including one that must keep its default, as adjust_loops does for "-oj".
struct Accepted {
  std::vector<std::string> args;
  std::function<bool(const ConversionOptions&)> holds;
  const char* what;
};

TEST(CommandLine, SwitchesSetTheirFields) {
  // One argument can hold several switches: in "-l3f0" the number 3 ends at the f, which starts
  // the next switch. -o and -g take the rest of their argument as the name, so "-oj" names the
  // file j. When nothing is left, as in "-jo" followed by "x", the next argument is the name.
  // Switch letters work in either case, while names keep theirs.
  const std::vector<Accepted> cases = {
      {{"s.zmd", "-L3", "-F0"}, [](auto& o) { return o.loop_count == 3 && o.fade_speed == 0; }, "-L3 -F0"},
      {{"s.zmd", "-l3f0"}, [](auto& o) { return o.loop_count == 3 && o.fade_speed == 0; }, "-l3f0"},
      {{"s.zmd", "-l3j"}, [](auto& o) { return o.loop_count == 3 && o.adjust_loops == 1; }, "-l3j"},
      {{"s.zmd", "-I"}, [](auto& o) { return o.reset_interval == 0; }, "-I"},
      {{"s.zmd", "-I5"}, [](auto& o) { return o.reset_interval == 5; }, "-I5"},
      {{"s.zmd", "-R"}, [](auto& o) { return o.release_limit == -1; }, "-R"},
      {{"s.zmd", "-r7"}, [](auto& o) { return o.release_limit == 7; }, "-r7"},
      {{"s.zmd", "-B127"}, [](auto& o) { return o.bend_interval == 127; }, "-B127"},
      {{"s.zmd", "-X127"}, [](auto& o) { return o.exclusive_wait == 127; }, "-X127"},
      {{"s.zmd", "-D2147483647"}, [](auto& o) { return o.fade_delay == 2147483647; }, "-D max"},
      {{"s.zmd", "-l0"}, [](auto& o) { return o.loop_count == 0; }, "-l0"},
      {{"s.zmd", "-t1"}, [](auto& o) { return o.buffer_kb == 1; }, "-t1"},
      {{"s.zmd", "-t262144"}, [](auto& o) { return o.buffer_kb == 262144; }, "-t at the limit"},
      {{"s.zmd", "-aMs"}, [](auto& o) { return o.timer_a == 1 && o.fm_tracks == 1 && o.running_status_mode == 0; }, "-aMs"},
      {{"s.zmd", "/J"}, [](auto& o) { return o.adjust_loops == 1; }, "/J"},
      {{"s.zmd", "-c"}, [](auto& o) { return std::string(o.output_name) == "-"; }, "-c"},
      {{"s.zmd", "-oOUT.MID"}, [](auto& o) { return std::string(o.output_name) == "OUT.MID"; }, "name in the argument keeps its case"},
      {{"s.zmd", "-o", "OUT.MID"}, [](auto& o) { return std::string(o.output_name) == "OUT.MID"; }, "name as next argument"},
      {{"s.zmd", "-oj"}, [](auto& o) { return std::string(o.output_name) == "j" && o.adjust_loops == 0; }, "-oj names j"},
      {{"s.zmd", "-jo", "x"}, [](auto& o) { return std::string(o.output_name) == "x" && o.adjust_loops == 1; }, "-jo x"},
      {{"s.zmd", "-GMy.Sig"}, [](auto& o) { return std::string(o.signature_name) == "My.Sig"; }, "-g keeps case"},
      {{"s.zmd", "-o", "a", "-c"}, [](auto& o) { return std::string(o.output_name) == "-"; }, "later switch wins"},
      {{"-"}, [](auto& o) { return std::string(o.input_name) == "-"; }, "- is standard input"},
      {{"/"}, [](auto& o) { return std::string(o.input_name) == "-"; }, "/ alone is standard input"},
      {{"/no/such/dir/Song.ZMD"}, [](auto& o) { return std::string(o.input_name) == "/no/such/dir/Song.ZMD"; }, "a path with a second /"},
      {{"Song.ZMD"}, [](auto& o) { return std::string(o.input_name) == "Song.ZMD"; }, "source exactly as typed"},
  };
  for (const Accepted& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, -1) << c.what;
    // A lambda has nothing readable to print, so the case's label tells which one failed.
    EXPECT_TRUE(c.holds(p.options)) << c.what;
    EXPECT_EQ(p.messages, "") << c.what;
  }
}

// The defaults keep an absent switch apart from a bare one. reset_interval is -1 without -I and 0
// with a bare -I; release_limit is 0 without -R and -1 with a bare -R. Code that tests these
// fields depends on the difference.
TEST(CommandLine, DefaultsAndRounding) {
  Parsed p = parse({"s.zmd"});
  const ConversionOptions& o = p.options;
  EXPECT_EQ(o.buffer_kb, 16);
  EXPECT_EQ(o.reset_interval, -1);
  EXPECT_EQ(o.release_limit, 0);
  EXPECT_EQ(o.bend_interval, 1);
  EXPECT_EQ(o.loop_count, 2);
  EXPECT_EQ(o.running_status_mode, 1);
  EXPECT_EQ(o.fade_speed, 10);
  EXPECT_FALSE(p.tempo_rounding);

  Parsed u = parse({"s.zmd", "-U"});
  EXPECT_TRUE(u.tempo_rounding);
}

TEST(CommandLine, SlashWithoutASecondSlashIsASwitchGroup) {
  // A directory is not a file to convert, so /tmp is read as switches:
  // "t" then wants a number.
  Parsed dir = parse({"s.zmd", "/tmp"});
  EXPECT_EQ(dir.status, 1);
  // The quoted text starts one character before the switch letter, so here it includes the slash.
  EXPECT_EQ(dir.messages, format_text(msg::kInvalidNumber.japanese, "/tmp"));
}

// usage tells whether the full usage text must appear on the output; when it is false the output
// must be empty.
struct Refused {
  std::vector<std::string> args;
  std::string message;
  int status;
  bool usage;
};

TEST(CommandLine, RefusalsWriteTheirMessageAndTheUsage) {
  // The quoted text is in lower case, and where it starts depends on the failure. With no digits
  // or a number above the limit it includes the character before the letter: "-jL" gives "jl" and
  // "-B128" gives "-b128". A zero below the allowed range starts at the letter, so "-B0" gives
  // "b0". An unknown switch quotes itself and all that follows, "qz" for "-jQz". 2147483648 is one
  // more than a 32-bit int holds and has its own message. Asking for help, or giving no arguments,
  // ends with status 0.
  const std::vector<Refused> cases = {
      {{"-B0"}, format_text(msg::kInvalidNumber.japanese, "b0"), 1, true},
      {{"-B128"}, format_text(msg::kNumberTooBig.japanese, "-b128"), 1, true},
      {{"-X200"}, format_text(msg::kNumberTooBig.japanese, "-x200"), 1, true},
      {{"-F128"}, format_text(msg::kNumberTooBig.japanese, "-f128"), 1, true},
      {{"-I128"}, format_text(msg::kNumberTooBig.japanese, "-i128"), 1, true},
      {{"-R200"}, format_text(msg::kNumberTooBig.japanese, "-r200"), 1, true},
      {{"-L"}, format_text(msg::kInvalidNumber.japanese, "-l"), 1, true},
      {{"-jL"}, format_text(msg::kInvalidNumber.japanese, "jl"), 1, true},
      {{"-dX"}, format_text(msg::kInvalidNumber.japanese, "-dx"), 1, true},
      {{"-q"}, format_text(msg::kInvalidSwitch.japanese, "q"), 1, true},
      {{"-jQz"}, format_text(msg::kInvalidSwitch.japanese, "qz"), 1, true},
      {{"-o"}, msg::kNoNameO, 1, true},
      {{"-g"}, msg::kNoNameG, 1, true},
      {{"-e"}, msg::kNoNameE, 1, true},
      {{"-L2147483648"}, msg::kNumberOverflow, 1, true},
      {{"-t0"}, format_text(msg::kInvalidNumber.japanese, "t0"), 1, true},
      {{"-t262145"}, format_text(msg::kNumberTooBig.japanese, "-t262145"), 1, true},
      {{"-?"}, "", 0, true},
      {{"-H"}, "", 0, true},
      {{}, "", 0, true},
      {{"a.zmd", "-"}, msg::kTooManyInputs, 1, false},
  };
  for (const Refused& c : cases) {
    // The case without arguments has no args[0] to use as a label.
    std::string what = c.args.empty() ? std::string("(none)") : c.args[0];
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, c.status) << what;
    EXPECT_EQ(p.messages, c.message) << what;
    EXPECT_EQ(p.out, c.usage ? usage_text() : "") << what;
  }
}

TEST(CommandLine, WarningsDoNotStopParsing) {
  // The first source name is kept and the second only warned about. -l5 comes after both, so its
  // value shows that parsing went on.
  Parsed two = parse({"a.zmd", "b.zmd", "-l5"});
  EXPECT_EQ(two.status, -1);
  EXPECT_EQ(std::string(two.options.input_name), "a.zmd");
  EXPECT_EQ(two.options.loop_count, 5);
  EXPECT_EQ(two.messages, msg::kThirdInputFile);

  std::string long_name(65, 'n');
  // The length warning does not shorten anything: all 65 characters arrive in input_name.
  Parsed longer = parse({long_name});
  EXPECT_EQ(longer.status, -1);
  EXPECT_EQ(std::string(longer.options.input_name), long_name);
  EXPECT_EQ(longer.messages, msg::kOptionTooLong);

  // Standard input, then a source: warned about, then no destination (the
  // driver refuses that later).
  Parsed stdin_first = parse({"-", "a.zmd"});
  // Order matters here: "-" followed by a source is a warning, while a source followed by "-" is
  // refused with status 1 in the table above.
  EXPECT_EQ(stdin_first.status, -1);
  EXPECT_EQ(std::string(stdin_first.options.input_name), "-");
  EXPECT_EQ(stdin_first.messages, msg::kThirdInputFile);
}

TEST(CommandLine, NamesThatDoNotFitAreRefused) {
  // 2047 characters are the longest name that fits, since the end byte makes 2048.
  std::string fits(2047, 'a');
  Parsed ok = parse({"-o", fits});
  EXPECT_EQ(ok.status, -1);
  EXPECT_EQ(std::string(ok.options.output_name), fits);

  std::string too_long(2048, 'a');
  // An over-long argument is first warned about as an argument and then refused as a name, so both
  // messages appear, in that order.
  std::string warned = std::string(msg::kOptionTooLong) + msg::kNameTooLong;
  // A name consumed as the value of -o is not itself looked at as an argument.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{too_long}, warned}, {{"-g" + too_long}, warned}, {{"-o", too_long}, msg::kNameTooLong}};
  for (const auto& [args, message] : cases) {
    Parsed p = parse(args);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.messages, message);
    EXPECT_EQ(p.out, "");
  }
}

TEST(CommandLine, ErrorFileTakesEffectAtOnce) {
  // mkdtemp writes the final name over the X's, so the template has to be a writable array.
  char tmpl[] = "/tmp/kelvo_cmdline_XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  std::string log = (dir / "Err.Log").string();
  {
    CapturedContext c;
    // -E stands between the two sources because the warning arises at b.zmd. Only a redirection
    // made while parsing, not after it, can catch that message.
    std::vector<std::string> args = {"a.zmd", "-E" + log, "b.zmd"};
    CommandLine line{args};
    ConversionOptions o;
    EXPECT_EQ(c.status_of([&] { parse_command_line(c.ctx, line, o); }), -1);
    EXPECT_TRUE(c.host.messages_redirected());
    EXPECT_EQ(c.messages(), "");
    // The name kept its case; the warning about b.zmd went to the file.
    std::ifstream f(log, std::ios::binary);
    // The file is read while the context is still alive, so the warning must already have reached
    // it and not wait in a buffer.
    std::string written((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, msg::kThirdInputFile);
  }
  {
    CapturedContext c;
    // The directory "no" does not exist, so the log cannot be created. The failure is then
    // reported on the ordinary message stream, as no redirection took place.
    std::string missing = (dir / "no" / "log").string();
    std::vector<std::string> args = {"-e", missing, "a.zmd"};
    CommandLine line{args};
    ConversionOptions o;
    EXPECT_EQ(c.status_of([&] { parse_command_line(c.ctx, line, o); }), 1);
    EXPECT_EQ(c.messages(), format_text(msg::kErrFileOpenFailed, missing.c_str()));
    EXPECT_FALSE(c.host.messages_redirected());
  }
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, UsageTextIsExact) {
  const char* lines[] = {
      "使用法：kelvo [-switches] [source[.ZMD] [-o destination[.MID]]] [-e errfile]",
      "switch：-Lnum(def= L2  ) [do]～[loop] 展開回数指定",
      "\t-Fnum(def= F10 )     〃       F.O.スピード指定",
      "\t-Dnum(def= D0  )     〃       F.O.ディレイ指定",
      "\t-Bnum(def= B1  ) オートベンドなどの変更間隔(clock)",
      "\t-Xnum(def= X0  ) 共通コマンド部のエクスクルーシブ送信ウエイト",
      "\t-U   (def= off ) テンポ値の計算に四捨五入を用いる(def=切り捨て)",
      "\t-A   (def= off ) TIMER-A 使用の ZMDファイルのコンバート",
      "\t-J   (def= off ) [do]～[loop]の展開回数を最長トラックで判断する",
      "\t-R   (def= off ) @Rに応じてキーオフ処理を省略する",
      "\t-I   (def= off ) ドライバが送る初期化命令も埋め込む",
      "\t-    (def= off ) 標準入力を用いる",
      "\t-c   (def= off ) 標準出力を用いる",
      "\t-e filename      エラー出力をファイルにリダイレクトする",
      "\t-g filename      signatureファイルを指定する",
      "",
  };
  std::string expected;
  // The literals are converted to code page 932, the encoding in which the usage text is written.
  for (const char* l : lines) expected += cp932(std::string(l) + "\n");
  std::string usage = usage_text();
  // If this fails the test stops, as the comparisons below cut pieces out of usage by length.
  ASSERT_GT(usage.size(), expected.size());
  EXPECT_EQ(usage.substr(0, expected.size()), expected);
  // Sixteen lines above, then lines 17 and 18 and the pointer to --help: 19
  // line feeds in all.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 19);
  const std::string last_two = cp932(
      "ピッチベンドが正しく変換されない場合、-i スイッチを用いて下さい.\n"
      "すべてのスイッチとオプションの説明(範囲と既定値つき)は kelvo --help、英語では kelvo --help --lang=en "
      "で表示します。\n");
  EXPECT_EQ(usage.substr(usage.size() - last_two.size()), last_two);
}

}  // namespace
