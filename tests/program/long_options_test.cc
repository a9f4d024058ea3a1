// Long options of the program, into pipes: what they change, where they may
// stand, and how bad ones are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/cp932_utf8.h"
#include "base/messages.h"
#include "captured_context.h"
#include "midi_reader.h"
#include "program_runner.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

using program_runner::RunResult;
using program_runner::Sandbox;

// The title goes into the song byte for byte, so a caller with Japanese text converts it with
// cp932 first; the default is ASCII and reads the same in either encoding.
std::string one_track_song(const std::string& title = "T") {
  ZmdBuilder b;
  b.common(cat({{0x7F}, text_bytes(title)}));
  b.track(9, note(60, 48, 40));
  Bytes z = b.build();
  return std::string(z.begin(), z.end());
}

Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The English usage text, or the English answer to --help.
std::string english_usage(bool help = false) {
  std::string s;
  if (help) {
    for (const char* line : {msg::kHelp, msg::kHelpBatch, msg::kUsage16, msg::kUsage17, msg::kUsage18})
      s += message_in(line, Language::kEnglish, TextEncoding::kCp932);
    return s;
  }
  for (const MessageForms& m : message_forms()) {
    if (std::string(m.name).rfind("kUsage", 0) == 0) s += m.english;
  }
  return s;
}

TEST(LongOptions, VersionAndHelpAnswerAloneWithStatusZero) {
  Sandbox box;
  box.put("song.zmd", one_track_song());
  RunResult r = box.run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "kelvo 1.61\n");
  EXPECT_EQ(r.err, "");
  // Anywhere among the arguments, and nothing is converted.
  r = box.run({"song.zmd", "-l3", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, help_text());
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(box.has("song.MID"));
  // --lang counts wherever it stands.
  r = box.run({"--help", "--lang=en"});
  EXPECT_EQ(r.out, english_usage(true));
}

// The entry of `item` in a help text: its line ("\t-Lnum ...") and the
// lines that go on with it (indented further), or "" when it has none.
std::string help_entry(const std::string& help, const std::string& item) {
  size_t at = help.find("\n\t" + item);
  if (at == std::string::npos) return "";
  size_t end = help.find('\n', at + 1);
  while (end != std::string::npos && help.compare(end, 3, "\n\t ") == 0) end = help.find('\n', end + 1);
  return help.substr(at + 1, end - at - 1);
}

TEST(LongOptions, HelpListsEverySwitchAndOptionWithRangeAndDefaultInBothLanguages) {
  // Each entry, with the words it must hold: the top of its range and its
  // default, where it has them.
  const std::vector<std::vector<std::string>> entries = {
      {"-Lnum", "2147483647", "[2]"}, {"-Fnum", "127", "[10]"}, {"-Dnum", "2147483647", "[0]"},
      {"-Bnum", "127", "[1]"},        {"-Xnum", "127", "[0]"},  {"-U ", "[off"},
      {"-A ", "[off]"},               {"-J ", "[off]"},         {"-R[num]", "127", "[off]"},
      {"-I[num]", "127", "[off"},     {"-M ", "[off"},          {"-S ", "[off"},
      {"-Tnum", "262144", "[16]"},    {"-c "},                  {"-o file", ".MID]"},
      {"-e file", "["},               {"-g file", ".sig]"},     {"-  "},
      {"-?, -H"},                     {"--help"},               {"--version"},
      {"--lang=ja|en", "["},          {"--encoding=cp932|utf-8", "["},
      {"--meta-text=cp932|utf-8", "[cp932]"},                   {"--  "},
      {"--batch"},                    {"--info"},               {"--out-dir=DIR", "["},
      {"--jobs=N", "1024", "["},      {"--report=FILE", "["},   {"--quiet", "[off]"},
  };
  for (Language language : {Language::kJapanese, Language::kEnglish}) {
    std::string help;
    for (const char* line : {msg::kHelp, msg::kHelpBatch}) help += message_in(line, language, TextEncoding::kUtf8);
    for (const std::vector<std::string>& e : entries) {
      std::string entry = help_entry(help, e[0]);
      ASSERT_NE(entry, "") << e[0] << " in " << (language == Language::kEnglish ? "English" : "Japanese");
      for (size_t k = 1; k < e.size(); ++k) EXPECT_NE(entry.find(e[k]), std::string::npos) << entry;
    }
  }
  // The Japanese text says how to read it in English.
  EXPECT_NE(std::string(message_in(msg::kHelp, Language::kJapanese, TextEncoding::kUtf8)).find("--lang=en"),
            std::string::npos);
}

TEST(LongOptions, TheShortUsageEndsByPointingToHelp) {
  Sandbox box;
  RunResult r = box.run({"-?"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, usage_text());
  const std::string pointer = message_in(msg::kUsageSeeHelp, Language::kJapanese, TextEncoding::kUtf8);
  EXPECT_NE(pointer.find("kelvo --help --lang=en"), std::string::npos);
  r = box.run({"-H", "--lang=en"});
  EXPECT_EQ(r.out, english_usage());
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
            "Every switch and option, with its range and default: kelvo --help\n");
  // After a refused switch as well.
  r = box.run({"-q", "--lang=en"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, english_usage());
}

TEST(LongOptions, LanguageAndEncodingOfTheMessages) {
  Sandbox box;
  box.put("song.zmd", one_track_song(cp932("題名")));
  const struct {
    std::vector<std::string> args;
    Language language;
    TextEncoding encoding;
  } cases[] = {
      {{"--lang=en", "song.zmd", "-j"}, Language::kEnglish, TextEncoding::kCp932},
      {{"song.zmd", "-j", "--encoding=utf-8"}, Language::kJapanese, TextEncoding::kUtf8},
      {{"--encoding=UTF8", "--lang=EN", "song.zmd", "-j"}, Language::kEnglish, TextEncoding::kUtf8},
      {{"--lang=ja", "--encoding=cp932", "song.zmd", "-j"}, Language::kJapanese, TextEncoding::kCp932},
  };
  for (const auto& c : cases) {
    RunResult r = box.run(c.args);
    auto in = [&](const char* m) { return std::string(message_in(m, c.language, c.encoding)); };
    // The song holds the title in CP932, four bytes for these two characters. With UTF-8 messages
    // the program has to convert it to six bytes, whatever the message language is.
    std::string title = c.encoding == TextEncoding::kUtf8 ? "題名" : cp932("題名");
    EXPECT_EQ(r.status, 0);
    // The whole of standard error is compared, so a changed order or one extra message fails here
    // as well. The 1 is the number of the only track.
    EXPECT_EQ(r.err, in(msg::kBanner) + in(msg::kAdjustLoopsOn) + format_text(in(msg::kTitle).c_str(), title.c_str()) +
                         format_text(in(msg::kMidiConverting).c_str(), 1) + in(msg::kTrackDone) +
                         in(msg::kCompleted))
        << c.args[0];
  }
  // The -e file is written in the style asked for, too.
  RunResult r = box.run({"song.zmd", "-e", "log.txt", "--lang=en", "-q"});
  EXPECT_EQ(r.status, 1);
  // The log is expected to hold the error line alone, without the banner that opens standard
  // error.
  EXPECT_EQ(box.get("log.txt"), "Error: -q: unknown switch.\n");
  EXPECT_EQ(r.out, english_usage());
}

TEST(LongOptions, UnknownOptionsAndBadValuesAreRefused) {
  // Option names are matched by exact case while values are not: --LANG=en is unknown here, yet
  // --lang=EN is accepted in the test above. An option that takes no value is unknown when given
  // one, and a missing or empty value counts as a bad one.
  const struct {
    const char* arg;
    std::string message;
  } cases[] = {
      {"--bogus", format_text(msg::kUnknownOption, "--bogus")},
      {"--help=me", format_text(msg::kUnknownOption, "--help=me")},
      {"--LANG=en", format_text(msg::kUnknownOption, "--LANG=en")},
      {"--lang=fr", format_text(msg::kBadOptionValue, "--lang=fr", "ja, en")},
      {"--lang", format_text(msg::kBadOptionValue, "--lang", "ja, en")},
      {"--encoding=latin1", format_text(msg::kBadOptionValue, "--encoding=latin1", "cp932, utf-8")},
      {"--meta-text=", format_text(msg::kBadOptionValue, "--meta-text=", "cp932, utf-8")},
  };
  Sandbox box;
  box.put("song.zmd", one_track_song());
  for (const auto& c : cases) {
    // The source stands before the bad option, so the refusal must come before any conversion
    // begins.
    RunResult r = box.run({"song.zmd", c.arg});
    EXPECT_EQ(r.status, 1) << c.arg;
    EXPECT_EQ(r.err, msg::kBanner + c.message) << c.arg;
    EXPECT_EQ(r.out, usage_text()) << c.arg;
    EXPECT_FALSE(box.has("song.MID")) << c.arg;
  }
  // In English, and a bad option before --help is refused rather than answered.
  RunResult r = box.run({"--bogus", "--help", "--lang=en"});
  EXPECT_EQ(r.status, 1);
  // --lang=en stands behind the option that is refused, so the language has to be settled before
  // the refusal is written.
  EXPECT_EQ(r.err, std::string(msg::kBanner) + "Error: --bogus: unknown option.\n");
  r = box.run({"--help", "--bogus"});
  // Turned round, --help is reached first and answers; the bad option behind it is not reported.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// The options of the runs over many songs say what they need, and refuse
// the run without the usage text; behind "--" they are names.
TEST(LongOptions, BatchOptionsWithoutBatchAreRefusedByName) {
  Sandbox box;
  box.put("song.zmd", one_track_song());
  const struct {
    const char* arg;
    const char* name;
  } cases[] = {{"--out-dir=m", "--out-dir"}, {"--jobs=2", "--jobs"}, {"--report=r.csv", "--report"},
               {"--quiet", "--quiet"},      {"--report", "--report"}};
  for (const auto& c : cases) {
    RunResult r = box.run({"song.zmd", c.arg});
    EXPECT_EQ(r.status, 1) << c.arg;
    EXPECT_EQ(r.err, msg::kBanner + format_text(msg::kBatchOnlyOption, c.name)) << c.arg;
    EXPECT_EQ(r.out, "") << c.arg;
  }
  EXPECT_EQ(box.files(), (std::set<std::string>{"song.zmd"}));
  RunResult r = box.run({"--lang=en", "--out-dir=m", "song.zmd"});
  EXPECT_EQ(r.err, std::string(msg::kBanner) + "Error: --out-dir only works with --batch or --info.\n");
  // An option that only looks like one is unknown, as before.
  r = box.run({"song.zmd", "--quieter"});
  EXPECT_EQ(r.err, msg::kBanner + format_text(msg::kUnknownOption, "--quieter"));
}

TEST(LongOptions, DoubleDashEndsTheOptions) {
  Sandbox box;
  box.put("-x.zmd", one_track_song());
  RunResult r = box.run({"-o", "out", "--", "-x.zmd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(box.has("out.MID"));
  // After it, "--help" is a name too: a second source, which is ignored.
  r = box.run({"-o", "two", "--", "-x.zmd", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(msg::kThirdInputFile), std::string::npos);
  // The name differs from the first run's, so an out.MID left in the sandbox cannot pass for this
  // result.
  EXPECT_TRUE(box.has("two.MID"));
  // A name that a file-name switch takes is no option either.
  box.put("song.zmd", one_track_song());
  // -e takes the next argument as its file name whatever it looks like; read as an option,
  // --log.txt would be refused with status 1.
  r = box.run({"song.zmd", "-e", "--log.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(box.has("--log.txt"));
}

// The track names from the signature file, the title, a comment and the
// copyright, in Japanese: in UTF-8 with --meta-text=utf-8, lengths included.
TEST(LongOptions, MetaTextInUtf8) {
  ZmdBuilder b;
  b.common(cat({{0x7F}, text_bytes(cp932("曲名・テスト")), {0x61}, text_bytes(cp932("コメント"))}));
  b.track(9, note(60, 48, 40));
  b.track(10, note(62, 48, 40));
  Bytes z = b.build();
  Sandbox box;
  box.put("song.zmd", std::string(z.begin(), z.end()));
  box.put("song.sig", cp932("楽:ピアノ\n楽:ベース\n著:(c) 作者\n"));
  // Builds the line that file_events is expected to give for a text event at time 0, with the text
  // as hex. ピアノ is six bytes in CP932 and nine in UTF-8, so a length still counted from the CP932
  // text would not match.
  auto meta = [](const std::string& type, const std::string& utf8_or_bytes) {
    return "0 Meta " + type + " " + midi_reader::hex(reinterpret_cast<const uint8_t*>(utf8_or_bytes.data()),
                                                      utf8_or_bytes.size(), "");
  };
  RunResult r = box.run({"song.zmd", "--meta-text=utf-8"});
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes midi = as_bytes(box.get("song.MID"));
  auto tracks = midi_reader::file_events(midi);
  // One track for the texts of the whole song and one for each of the two played; the indexing
  // below relies on this count.
  ASSERT_EQ(tracks.size(), 3u);
  auto has = [](const std::vector<std::string>& events, const std::string& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
  };
  EXPECT_TRUE(has(tracks[0], meta("03", "曲名・テスト")));
  EXPECT_TRUE(has(tracks[0], meta("01", "コメント")));
  EXPECT_TRUE(has(tracks[0], meta("02", "(c) 作者")));
  EXPECT_TRUE(has(tracks[1], meta("03", "ピアノ")));
  EXPECT_TRUE(has(tracks[2], meta("03", "ベース")));

  // The default keeps the song's bytes; nothing else differs.
  Bytes utf8_midi = midi;
  // This run replaces song.MID, which is why the UTF-8 result was copied first.
  r = box.run({"song.zmd", "--meta-text=cp932"});
  midi = as_bytes(box.get("song.MID"));
  tracks = midi_reader::file_events(midi);
  EXPECT_TRUE(has(tracks[1], meta("03", cp932("ピアノ"))));
  EXPECT_TRUE(has(tracks[0], meta("03", cp932("曲名・テスト"))));
  // Drops the meta events whose type begins with 0, among them 01, 02 and 03 checked above;
  // everything else must be equal in both files. The list is taken by value, so the caller's
  // events stay whole.
  auto without_text = [](std::vector<std::vector<std::string>> t) {
    for (auto& events : t) std::erase_if(events, [](const std::string& e) { return e.find(" Meta 0") != std::string::npos; });
    return t;
  };
  EXPECT_EQ(without_text(midi_reader::file_events(utf8_midi)), without_text(tracks));
}

}  // namespace
