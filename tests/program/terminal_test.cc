// The program on a terminal: messages follow the locale of the environment,
// while the same run into a pipe writes today's bytes whatever the locale;
// a run over many songs shows one progress line there.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

// Runs the binary in the sandbox with standard error on a fresh terminal
// (standard output goes to the file "stdout"); `err` is what the terminal
// showed, byte for byte.
RunResult run_on_terminal(const Sandbox& box, const std::vector<std::string>& args, const Environment& env) {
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
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"}) unsetenv(name);
    if (env.lang) setenv("LANG", env.lang, 1);
    if (env.language) setenv("LANGUAGE", env.language, 1);
    if (env.lc_all) setenv("LC_ALL", env.lc_all, 1);
    if (env.lc_messages) setenv("LC_MESSAGES", env.lc_messages, 1);
    FILE* out = std::fopen(out_path.c_str(), "wb");
    if (!out) _exit(126);
    dup2(fileno(out), 1);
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
  r.out = box.get("stdout");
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

TEST(Terminal, MessagesFollowTheLocale) {
  const struct {
    Environment env;
    Language language;
    TextEncoding encoding;
  } cases[] = {
      {{"C.UTF-8"}, Language::kJapanese, TextEncoding::kUtf8},
      // Installed or not, the name says UTF-8.
      {{"ja_JP.UTF-8"}, Language::kJapanese, TextEncoding::kUtf8},
      {{"en_US.UTF-8"}, Language::kEnglish, TextEncoding::kUtf8},
      {{"en_US.utf8"}, Language::kEnglish, TextEncoding::kUtf8},
      // Nothing set, C or POSIX: a terminal that shows ASCII only gets English.
      {{}, Language::kEnglish, TextEncoding::kCp932},
      {{"C"}, Language::kEnglish, TextEncoding::kCp932},
      {{"POSIX"}, Language::kEnglish, TextEncoding::kCp932},
      {{nullptr, nullptr, "C"}, Language::kEnglish, TextEncoding::kCp932},
      {{"ja_JP.UTF-8", nullptr, "POSIX"}, Language::kEnglish, TextEncoding::kCp932},
      // A Japanese locale without UTF-8 keeps code page 932.
      {{"ja_JP.SJIS"}, Language::kJapanese, TextEncoding::kCp932},
      // The first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES, LANG gives the language.
      {{"C.UTF-8", "en_GB:ja"}, Language::kEnglish, TextEncoding::kUtf8},
      {{"en_US.UTF-8", nullptr, nullptr, "ja_JP.UTF-8"}, Language::kJapanese, TextEncoding::kUtf8},
      {{"en_US.UTF-8", "", "C.UTF-8"}, Language::kJapanese, TextEncoding::kUtf8},
  };
  Sandbox box;
  box.put("song.zmd", titled_song());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LANG=") + (c.env.lang ? c.env.lang : "(unset)"));
    RunResult r = run_on_terminal(box, {"song.zmd", "-j"}, c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expected_messages(c.language, c.encoding));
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

TEST(Terminal, ThePipeAndTheMessageFileGetTodaysBytes) {
  Sandbox box;
  box.put("song.zmd", titled_song());
  for (const char* lang : {"en_US.UTF-8", "C.UTF-8"}) {
    setenv("LANG", lang, 1);
    RunResult r = box.run({"song.zmd", "-j"});
    unsetenv("LANG");
    EXPECT_EQ(r.err, expected_messages(Language::kJapanese, TextEncoding::kCp932)) << lang;
  }
  // The banner was on the terminal; what comes after -e goes to the file.
  RunResult r = run_on_terminal(box, {"-e", "log.txt", "song.zmd", "-j"}, {"en_US.UTF-8"});
  std::string all = expected_messages(Language::kJapanese, TextEncoding::kCp932);
  EXPECT_EQ(r.err, msg::kBanner);
  EXPECT_EQ(box.get("log.txt"), all.substr(std::string(msg::kBanner).size()));
}

TEST(Terminal, HelpIsInTheLocaleStyle) {
  Sandbox box;
  RunResult r = run_on_terminal(box, {"--help"}, {"en_US.UTF-8"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");  // nothing but the usage text, on standard output
  EXPECT_EQ(r.out.rfind(message_in(msg::kUsage1, Language::kEnglish, TextEncoding::kUtf8), 0), 0u);
  r = run_on_terminal(box, {"--help"}, {"ja_JP.UTF-8"});
  EXPECT_EQ(r.out.rfind(message_in(msg::kUsage1, Language::kJapanese, TextEncoding::kUtf8), 0), 0u);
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

}  // namespace
