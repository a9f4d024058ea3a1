// The program on a terminal and off it: messages follow the locale of the
// environment wherever they go, but a locale that promises only ASCII gets
// English on a terminal and the byte-exact default elsewhere; MIDI data is
// not written onto a terminal; a run over many songs shows one progress line
// there and lists the songs with warnings at its end.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/cp932_utf8.h"
#include "base/messages.h"
#include "captured_context.h"
#include "program_runner.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

using program_runner::RunResult;
using program_runner::Sandbox;

// The locale variables a run sees; a null value leaves the variable unset.
struct Environment {
  const char* lang = nullptr;
  const char* language = nullptr;
  const char* lc_all = nullptr;
  const char* lc_messages = nullptr;
};

void set_locale(const Environment& env) {
  for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"}) unsetenv(name);
  if (env.lang) setenv("LANG", env.lang, 1);
  if (env.language) setenv("LANGUAGE", env.language, 1);
  if (env.lc_all) setenv("LC_ALL", env.lc_all, 1);
  if (env.lc_messages) setenv("LC_MESSAGES", env.lc_messages, 1);
}

// Runs the binary in the sandbox with standard error on a fresh terminal
// (standard output goes to the file "stdout", or to the terminal too);
// `err` is what the terminal showed, byte for byte.
RunResult run_on_terminal(const Sandbox& box, const std::vector<std::string>& args, const Environment& env,
                          bool output_on_terminal = false) {
  std::vector<std::string> all = {KELVO_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string out_path = (box / "stdout").string();

  termios raw{};
  cfmakeraw(&raw);  // no "\r\n" for "\n": the bytes arrive as written
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
  if (pid == 0) {
    if (chdir(box.dir().c_str()) != 0) _exit(126);
    set_locale(env);
    if (!output_on_terminal) {
      FILE* out = std::fopen(out_path.c_str(), "wb");
      if (!out) _exit(126);
      dup2(fileno(out), 1);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult r;
  char buf[4096];
  while (true) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      r.err.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the program has ended and closed the terminal
    }
  }
  close(master);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = output_on_terminal ? "" : box.get("stdout");
  return r;
}

// Runs the binary with standard error into a pipe; `err` is what came
// through it.
RunResult run_into_pipe(const Sandbox& box, const std::vector<std::string>& args, const Environment& env) {
  std::vector<std::string> all = {KELVO_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int ends[2];
  if (pipe(ends) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.dir().c_str()) != 0) _exit(126);
    set_locale(env);
    dup2(ends[1], 2);
    close(ends[0]);
    close(ends[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  RunResult r;
  char buf[4096];
  ssize_t n;
  while ((n = read(ends[0], buf, sizeof buf)) != 0) {
    if (n > 0) r.err.append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(ends[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

const std::string kTitle = cp932("曲名のテスト");

// One track and a Japanese title; -j adds a message that differs by language.
std::string titled_song() {
  ZmdBuilder b;
  b.common(cat({{0x7F}, text_bytes(kTitle)}));
  b.track(9, note(60, 48, 40));
  Bytes z = b.build();
  return std::string(z.begin(), z.end());
}

// What the run of titled_song with -j writes in the style.
std::string expected_messages(Language language, TextEncoding encoding) {
  auto in = [&](const char* m) { return std::string(message_in(m, language, encoding)); };
  std::string title = encoding == TextEncoding::kUtf8 ? cp932_to_utf8(kTitle) : kTitle;
  return in(msg::kBanner) + in(msg::kAdjustLoopsOn) + format_text(in(msg::kTitle).c_str(), title.c_str()) +
         format_text(in(msg::kMidiConverting).c_str(), 1) + in(msg::kTrackDone) + in(msg::kCompleted);
}

const char* name_of(const Environment& env) {
  if (env.language) return env.language;
  if (env.lc_all) return env.lc_all;
  if (env.lc_messages) return env.lc_messages;
  return env.lang ? env.lang : "(none)";
}

TEST(Terminal, EveryDestinationFollowsTheLocale) {
  constexpr Language ja = Language::kJapanese, en = Language::kEnglish;
  constexpr TextEncoding cp932 = TextEncoding::kCp932, utf8 = TextEncoding::kUtf8;
  const struct {
    Environment env;
    MessageStyle terminal;
    MessageStyle elsewhere;  // a pipe, the -e file
  } cases[] = {
      // A locale that promises only ASCII: English on the terminal, the
      // byte-exact default elsewhere.
      {{}, {en, cp932}, {ja, cp932}},
      {{"C"}, {en, cp932}, {ja, cp932}},
      {{"POSIX"}, {en, cp932}, {ja, cp932}},
      {{nullptr, nullptr, "C"}, {en, cp932}, {ja, cp932}},
      {{"ja_JP.UTF-8", nullptr, "POSIX"}, {en, cp932}, {ja, cp932}},
      // Any other locale is followed everywhere alike.
      {{"C.UTF-8"}, {ja, utf8}, {ja, utf8}},
      {{"en_US.UTF-8"}, {en, utf8}, {en, utf8}},
      {{"en_US.utf8"}, {en, utf8}, {en, utf8}},
      {{"ja_JP.UTF-8"}, {ja, utf8}, {ja, utf8}},
      // Installed or not, its name says code page 932.
      {{"ja_JP.SJIS"}, {ja, cp932}, {ja, cp932}},
      // Named locales that are not installed here: the name says the codeset.
      {{"de_DE.UTF-8"}, {en, utf8}, {en, utf8}},
      {{"fr_FR"}, {en, cp932}, {en, cp932}},
      // The first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES, LANG gives the language.
      {{"C.UTF-8", "en_GB:ja"}, {en, utf8}, {en, utf8}},
      {{"en_US.UTF-8", nullptr, nullptr, "ja_JP.UTF-8"}, {ja, utf8}, {ja, utf8}},
      {{"en_US.UTF-8", "", "C.UTF-8"}, {ja, utf8}, {ja, utf8}},
  };
  Sandbox box;
  box.put("song.zmd", titled_song());
  for (const auto& c : cases) {
    SCOPED_TRACE(name_of(c.env));
    std::string on_terminal = expected_messages(c.terminal.language, c.terminal.encoding);
    std::string elsewhere = expected_messages(c.elsewhere.language, c.elsewhere.encoding);
    RunResult r = run_on_terminal(box, {"song.zmd", "-j"}, c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, on_terminal);
    r = run_into_pipe(box, {"song.zmd", "-j"}, c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, elsewhere);
    // The banner is on the terminal; what comes after -e goes to the file.
    r = run_on_terminal(box, {"-e", "log.txt", "song.zmd", "-j"}, c.env);
    std::string banner = message_in(msg::kBanner, c.terminal.language, c.terminal.encoding);
    EXPECT_EQ(r.err, banner);
    EXPECT_EQ(box.get("log.txt"), elsewhere.substr(banner.size()));
  }
}

TEST(Terminal, LongOptionsOverrideTheLocale) {
  Sandbox box;
  box.put("song.zmd", titled_song());
  RunResult r = run_on_terminal(box, {"--lang=ja", "song.zmd", "-j", "--encoding=cp932"}, {"en_US.UTF-8"});
  EXPECT_EQ(r.err, expected_messages(Language::kJapanese, TextEncoding::kCp932));
  r = run_on_terminal(box, {"song.zmd", "--lang=en", "-j"}, {"ja_JP.UTF-8"});
  EXPECT_EQ(r.err, expected_messages(Language::kEnglish, TextEncoding::kUtf8));
}

TEST(Terminal, HelpIsInTheLocaleStyle) {
  Sandbox box;
  RunResult r = run_on_terminal(box, {"--help"}, {"en_US.UTF-8"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");  // nothing but the usage text, on standard output
  EXPECT_EQ(r.out.rfind(message_in(msg::kUsage1, Language::kEnglish, TextEncoding::kUtf8), 0), 0u);
  r = run_on_terminal(box, {"--help"}, {"ja_JP.UTF-8"});
  EXPECT_EQ(r.out.rfind(message_in(msg::kHelp, Language::kJapanese, TextEncoding::kUtf8), 0), 0u);
  // kelvo --help | less: the text follows the locale into the pipe too.
  program_runner::RunOptions in_japanese;
  in_japanese.locale = {{"LANG", "ja_JP.UTF-8"}};
  r = box.run({"--help"}, in_japanese);
  std::string help;
  for (const char* line : {msg::kHelp, msg::kHelpBatch, msg::kUsage16, msg::kUsage17, msg::kUsage18})
    help += message_in(line, Language::kJapanese, TextEncoding::kUtf8);
  EXPECT_EQ(r.out, help);
}

// MIDI data bound for a terminal is refused before anything is read or
// written, whichever way standard output was chosen.
TEST(Terminal, MidiDataIsNotWrittenOntoATerminal) {
  Sandbox box;
  box.put("song.zmd", titled_song());
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"song.zmd", "-c"}, {"song.zmd", "-o", "-"}, {"song.zmd", "-o", "--lang=en"}, {"-", "-c"}}) {
    RunResult r = run_on_terminal(box, args, {"C"}, true);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.err, std::string(msg::kBanner) +
                         "Error: will not write MIDI data to a terminal; redirect standard output or give -o FILE.\n")
        << args[1];
  }
  EXPECT_EQ(box.files(), (std::set<std::string>{"song.zmd"}));
  // Into a file it is written as before.
  RunResult r = run_on_terminal(box, {"song.zmd", "-c"}, {"C"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("MThd", 0), 0u);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

TEST(Terminal, BatchRedrawsOneProgressLineAndEndsWithTheSummary) {
  Sandbox box;
  fs::create_directories(box / "col/sub");
  box.put("col/a.zmd", titled_song());
  box.put("col/sub/b.ZMD", titled_song());
  box.put("col/sub/c.zmd", "not a song");
  RunResult r = run_on_terminal(box, {"--batch", "--lang=en", "col"}, {"en_US.UTF-8"});
  EXPECT_EQ(r.status, 1);
  // The line is drawn in place at least once with all songs done, then
  // cleared for the failures and the summary.
  const std::string last = "\r3/3 songs, 1 failed, 0:00 elapsed, 0:00 left\x1b[K\r\x1b[K";
  size_t at = r.err.find(last);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("\r", 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(at + last.size()).rfind("Failed songs:\n  col/sub/c.zmd: Error: col/sub/c.zmd is not a ZMD file.\n"
                                                  "3 songs: 2 converted (0 with warnings), 1 failed; ",
                                                  0),
            0u)
      << r.err;
  // Neither per-song lines nor the songs' own messages.
  EXPECT_EQ(r.err.find("[1/3]"), std::string::npos);
  EXPECT_EQ(r.err.find("converted with"), std::string::npos);
  EXPECT_EQ(r.err.find(msg::kBanner), std::string::npos);
  EXPECT_TRUE(box.has("col/sub/b.MID"));
  // --quiet draws no progress.
  r = run_on_terminal(box, {"--batch", "--lang=en", "--quiet", "col"}, {"en_US.UTF-8"});
  EXPECT_EQ(r.err.rfind("Failed songs:\n", 0), 0u) << r.err;
}

// Off a terminal each song's line names its warning; on one, the end lists
// the songs with warnings after the failed ones, the first 20 of them.
TEST(Terminal, BatchEndListsTheSongsWithWarnings) {
  ZmdBuilder b;
  b.version(0xF0).track(9, note(60, 48, 40));  // a modified driver's song: a warning
  Bytes z = b.build();
  Sandbox box;
  fs::create_directories(box / "col");
  for (int k = 0; k < 22; ++k) box.put("col/w" + std::to_string(k + 10) + ".zmd", std::string(z.begin(), z.end()));
  box.put("col/bad.zmd", "not a song");
  box.put("col/good.zmd", titled_song());
  const std::string warning =
      "Warning: the data is for a modified Z-MUSIC driver and will probably not convert correctly.";
  std::string listed = "Songs converted with warnings:\n";
  for (int k = 0; k < 20; ++k) listed += "  col/w" + std::to_string(k + 10) + ".zmd: " + warning + "\n";
  listed += "  ... and 2 more; --report=FILE lists every song.\n";
  RunResult r = run_on_terminal(box, {"--batch", "col"}, {"en_US.UTF-8"});
  EXPECT_EQ(r.status, 1);
  size_t at = r.err.find("Failed songs:\n  col/bad.zmd: Error: col/bad.zmd is not a ZMD file.\n" + listed +
                         "24 songs: 23 converted (22 with warnings), 1 failed; ");
  EXPECT_NE(at, std::string::npos) << r.err;
  // Two of them only: no line about more; --quiet leaves the list out.
  for (int k = 2; k < 22; ++k) fs::remove(box / ("col/w" + std::to_string(k + 10) + ".zmd"));
  r = run_on_terminal(box, {"--batch", "col"}, {"ja_JP.UTF-8"});
  std::string two = message_in(msg::kBatchWarningList, Language::kJapanese, TextEncoding::kUtf8);
  for (int k : {10, 11}) {
    two += "  col/w" + std::to_string(k) + ".zmd: " +
           message_in(msg::kModifiedDriver, Language::kJapanese, TextEncoding::kUtf8);
  }
  EXPECT_NE(r.err.find(two + "4曲: "), std::string::npos) << r.err;
  r = run_on_terminal(box, {"--batch", "--quiet", "col"}, {"en_US.UTF-8"});
  EXPECT_EQ(r.err.find("Songs converted with warnings"), std::string::npos) << r.err;
}

TEST(Terminal, ControlCharactersInNamesAreShownEscaped) {
  Sandbox box;
  box.put("\x1b[31mred.zmd", "not a song");
  RunResult r = run_on_terminal(box, {"--batch", "--lang=en", "--quiet", "\x1b[31mred.zmd"}, {"en_US.UTF-8"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("\x1b[31m"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  \\x1b[31mred.zmd: Error: \\x1b[31mred.zmd is not a ZMD file.\n"), std::string::npos) << r.err;
}

}  // namespace
