// kelvo::convert against the program: the same song, switches and files give
// the same status, message bytes and MIDI file, and what only a program can
// do is refused.
#include "kelvo/kelvo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "captured_context.h"
#include "../program/program_runner.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

using program_runner::Sandbox;
namespace fs = std::filesystem;

// The path hangs on the KELVO_SOURCE_DIR macro, so the examples come from the source tree and not
// from a sandbox.
std::string example_file(const std::string& name) {
  return program_runner::read_file(std::string(KELVO_SOURCE_DIR) + "/examples/" + name);
}

// Tests that put the result into a request keep it in a named local until convert has returned, so
// it stays valid whether the request copies the bytes or only refers to them.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A reader over a fixed set of files, which notes every name asked for.
struct Files {
  // Looked up by exact name: "SONG.SIG" does not answer a request for "song.sig".
  std::map<std::string, std::string> contents;
  std::vector<std::string> asked;

  // The returned function holds this, so the Files object must stay in place and outlive the
  // conversion that uses the reader. A name not in contents gives nullopt, which stands for a file
  // that does not exist.
  kelvo::FileReader reader() {
    return [this](const std::string& name) -> std::optional<kelvo::Bytes> {
      // Noted before the lookup, so asked also holds the names that were not found, in the order
      // of asking.
      asked.push_back(name);
      auto it = contents.find(name);
      if (it == contents.end()) return std::nullopt;
      return bytes_of(it->second);
    };
  }
};

// What both sides are reduced to for comparison. The status starts at -1, which no test here
// expects, so an outcome that was never filled in does not pass for a success.
struct Outcome {
  int status = -1;
  std::string midi;
  std::string messages;
};

// The program run on `zmd` saved as `name` beside `files`, with the switches.
Outcome run_program(const std::string& name, const std::string& zmd, const std::vector<std::string>& switches,
                    const std::map<std::string, std::string>& files = {}) {
  Sandbox box;
  box.put(name, zmd);
  for (const auto& [file, bytes] : files) box.put(file, bytes);
  // The name goes first and without "--", so a name beginning with a dash cannot be run through
  // this helper; the tests for such names call the sandbox themselves.
  std::vector<std::string> args = {name};
  args.insert(args.end(), switches.begin(), switches.end());
  program_runner::RunResult r = box.run(args);
  Outcome o;
  o.status = r.status;
  o.messages = r.err;
  // Only the last extension is replaced: "song.zmd" gives "song.MID". Any folder in the name is
  // kept, so this fits only songs whose MIDI file lands beside them.
  std::string mid = name.substr(0, name.rfind('.')) + ".MID";
  // After a failure midi stays empty, and the comparison then demands that convert returns no MIDI
  // bytes either.
  if (r.status == 0 && box.has(mid)) o.midi = box.get(mid);
  return o;
}

Outcome run_convert(const std::string& name, const std::string& zmd, const std::vector<std::string>& switches,
                    const std::map<std::string, std::string>& files = {}) {
  // Must live until convert returns, since the reader points into it.
  Files f{files, {}};
  Bytes bytes = bytes_of(zmd);
  kelvo::Request request;
  request.zmd = bytes;
  request.name = name;
  request.switches = switches;
  request.read_file = f.reader();
  kelvo::Result result = kelvo::convert(request);
  return Outcome{result.status, std::string(result.midi.begin(), result.midi.end()), result.messages};
}

// The program's outcome is the expected side. All three checks are non-fatal, so one failure shows
// the status, the messages and the MIDI bytes together; two equal failures pass, so a test that
// needs a success must check the status itself.
void expect_same(const Outcome& program, const Outcome& api, const std::string& what) {
  EXPECT_EQ(api.status, program.status) << what;
  EXPECT_EQ(api.messages, program.messages) << what;
  EXPECT_EQ(api.midi, program.midi) << what;
}

TEST(Convert, BundledSongGivesTheProgramsBytes) {
  const std::string zmd = example_file("song.zmd");
  const std::string sig = example_file("song.sig");
  // With empty input both sides could fail alike and the comparisons below would prove nothing.
  ASSERT_FALSE(zmd.empty());
  ASSERT_FALSE(sig.empty());
  // Each of the six sets runs with and without the signature file, which makes twelve pairs of
  // runs.
  const std::vector<std::vector<std::string>> switch_sets = {
      {}, {"-j", "-l3"}, {"-u", "-s", "-b4"}, {"-i", "-r"}, {"-a", "-m", "-x2"}, {"-f20", "-d96"}};
  for (bool with_signature : {false, true}) {
    std::map<std::string, std::string> files;
    if (with_signature) files["song.sig"] = sig;
    for (const auto& switches : switch_sets) {
      std::string what = (with_signature ? "with song.sig," : "without song.sig,");
      for (const std::string& s : switches) what += " " + s;
      Outcome program = run_program("song.zmd", zmd, switches, files);
      // Checked before the comparison, because two runs failing in the same way would also count
      // as equal.
      ASSERT_EQ(program.status, 0) << what << "\n" << program.messages;
      expect_same(program, run_convert("song.zmd", zmd, switches, files), what);
    }
  }
}

TEST(Convert, SignatureFileNamedByTheSwitchIsReadThroughTheReader) {
  const std::string zmd = example_file("song.zmd");
  std::map<std::string, std::string> files = {{"other.sig", example_file("song.sig")}};
  Outcome program = run_program("song.zmd", zmd, {"-g", "other.sig"}, files);
  ASSERT_EQ(program.status, 0);
  expect_same(program, run_convert("song.zmd", zmd, {"-g", "other.sig"}, files), "-g other.sig");
  // The default name is formed from the request's name.
  Files f{files, {}};
  Bytes bytes = bytes_of(zmd);
  kelvo::Request request;
  request.zmd = bytes;
  request.name = "tune.zmd";
  request.read_file = f.reader();
  // The reader has only other.sig, so the request for tune.sig finds nothing and the conversion
  // still succeeds: a missing default signature file is no error. The exact list also shows that
  // no other file was asked for.
  EXPECT_EQ(kelvo::convert(request).status, 0);
  EXPECT_EQ(f.asked, (std::vector<std::string>{"tune.sig"}));
}

TEST(Convert, ErrorsGiveTheProgramsStatusAndMessages) {
  ZmdBuilder with_mdd;
  // The common command 62H with the text SETUP makes the conversion ask for SETUP.MDD, so one song
  // serves the missing, the good and the malformed file.
  with_mdd.common(cat({{0x62}, text_bytes("SETUP")})).track(9, note(60, 48, 40));
  const std::string mdd_song = program_runner::as_string(with_mdd.build());
  struct Case {
    const char* what;
    std::string zmd;
    std::vector<std::string> switches;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"missing MDD file", mdd_song, {}, {}},
      {"MDD file present", mdd_song, {}, {{"SETUP.MDD", "F0 41 10 F7\r\n"}}},
      {"MDD file that is not exclusive", mdd_song, {}, {{"SETUP.MDD", "41 10 F7\r\n"}}},
      {"not a ZMD file", "not a song", {}, {}},
      {"empty file", "", {}, {}},
      {"invalid switch", example_file("song.zmd"), {"-q"}, {}},
      {"number too big", example_file("song.zmd"), {"-f300"}, {}},
      {"usage on request", example_file("song.zmd"), {"-h"}, {}},
  };
  // Most of these cases are meant to fail, so only equality is checked here, not a particular
  // status.
  for (const Case& c : cases) {
    Outcome program = run_program("song.zmd", c.zmd, c.switches, c.files);
    expect_same(program, run_convert("song.zmd", c.zmd, c.switches, c.files), c.what);
  }
  // Pins one error to its exact text and status; the comparisons above would not notice both sides
  // changing together.
  Outcome missing = run_convert("song.zmd", mdd_song, {});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.messages, std::string(msg::kBanner) + format_text(msg::kMddNotFound, "SETUP.MDD"));
}

TEST(Convert, SwitchesNamingFilesOrStreamsAreRefused) {
  const std::string zmd = example_file("song.zmd");
  struct Case {
    std::vector<std::string> switches;
    // The switch the message must name, in its plain form: "-oout.mid" is reported as "-o", the
    // bundled "-jc" as "-c" and "/" as "-".
    const char* named;
  } cases[] = {
      {{"-o", "out.mid"}, "-o"}, {{"-oout.mid"}, "-o"}, {{"-e", "log"}, "-e"},
      {{"-c"}, "-c"},            {{"-jc"}, "-c"},       {{"-"}, "-"},
      {{"/"}, "-"},
  };
  for (const Case& c : cases) {
    Files f;
    Bytes bytes = bytes_of(zmd);
    kelvo::Request request;
    request.zmd = bytes;
    request.switches = c.switches;
    request.read_file = f.reader();
    kelvo::Result r = kelvo::convert(request);
    EXPECT_EQ(r.status, 1) << c.switches[0];
    EXPECT_TRUE(r.midi.empty()) << c.switches[0];
    EXPECT_EQ(r.messages, std::string(msg::kBanner) + format_text(msg::kNeedsStreams, c.named)) << c.switches[0];
    // The refusal has to come before any file is read, so the reader must not have been called
    // even once.
    EXPECT_TRUE(f.asked.empty()) << c.switches[0];
  }
}

// Such a name is a source name, never switches: the conversion goes as the
// program's behind "--", which writes the file -x.MID.
TEST(Convert, NameBeginningWithADashIsNoSwitch) {
  const std::string zmd = example_file("song.zmd");
  Sandbox box;
  box.put("-x.zmd", zmd);
  // The command line needs "--" to take the name as a source; convert does not, because the name
  // travels in its own field of the request.
  program_runner::RunResult program = box.run({"-l3", "--", "-x.zmd"});
  Outcome api = run_convert("-x.zmd", zmd, {"-l3"});
  expect_same(Outcome{program.status, box.get("-x.MID"), program.err}, api, "-x.zmd");
  // Together with the comparison above this proves success on both sides, not just the same
  // failure.
  EXPECT_EQ(api.status, 0);
  EXPECT_FALSE(api.midi.empty());
}

// The program writes the MIDI file of such a song as the file -x.MID in the
// current directory; in memory it is the result, as for any other song.
TEST(Convert, SongInAFolderWithANameBeginningWithADashGivesItsMidi) {
  const std::string zmd = example_file("song.zmd");
  Sandbox box;
  fs::create_directory(box / "in");
  box.put("in/-x.zmd", zmd);
  // Run directly because run_program would look for in/-x.MID, while the file is written to the
  // current directory.
  program_runner::RunResult program = box.run({"in/-x.zmd"});
  ASSERT_EQ(program.status, 0);
  ASSERT_TRUE(program.out.empty());
  Outcome api = run_convert("in/-x.zmd", zmd, {});
  expect_same(Outcome{program.status, box.get("-x.MID"), program.err}, api, "in/-x.zmd");
}

TEST(Convert, ReaderFailuresEndTheConversion) {
  ZmdBuilder b;
  b.common(cat({{0x62}, text_bytes("SETUP")})).track(9, note(60, 48, 40));
  Bytes zmd = b.build();
  kelvo::Request request;
  request.zmd = zmd;

  // A reader that throws has a file it cannot read.
  request.read_file = [](const std::string& name) -> std::optional<kelvo::Bytes> {
    // Only the MDD file fails; any other name is simply not found, so the error can come from
    // nothing else.
    if (name == "SETUP.MDD") throw std::runtime_error("no access");
    return std::nullopt;
  };
  kelvo::Result unreadable = kelvo::convert(request);
  EXPECT_EQ(unreadable.status, 1);
  // Throwing differs from returning nullopt: the file counts as present, so the reading note comes
  // first and the unreadable error follows, instead of the not-found error.
  EXPECT_EQ(unreadable.messages, std::string(msg::kBanner) + format_text(msg::kMddReading, "SETUP.MDD") +
                                     format_text(msg::kMddUnreadable, "SETUP.MDD"));

  // Running out of memory ends it as in the program, without an exception.
  request.read_file = [](const std::string&) -> std::optional<kelvo::Bytes> { throw std::bad_alloc(); };
  kelvo::Result no_memory;
  // The assignment stands inside the macro so that the result can still be checked afterwards. The
  // reader throws for whatever name is asked first.
  EXPECT_NO_THROW(no_memory = kelvo::convert(request));
  EXPECT_EQ(no_memory.status, 10);
  EXPECT_TRUE(no_memory.midi.empty());
  EXPECT_EQ(no_memory.messages, std::string(msg::kBanner) + msg::kMallocFailed);
}

// Gathers reference results one at a time, then repeats the same jobs in parallel and compares.
// State shared between conversions would show up as differing bytes, so the jobs are made unlike
// each other on purpose.
TEST(Convert, ThreadsConvertingAtOnceGiveTheResultsOfOneAtATime) {
  const std::string example = example_file("song.zmd");
  const std::string sig = example_file("song.sig");
  struct Job {
    std::string zmd;
    std::vector<std::string> switches;
    std::map<std::string, std::string> files;
  };
  std::vector<Job> jobs;
  for (int k = 0; k < 8; ++k) {
    if (k % 2 == 0) {
      // Even jobs convert the example with -l1 to -l4, and jobs 0 and 4 also get the signature
      // file. The map type is spelled out because a bare braced list cannot be an operand of the
      // conditional operator.
      jobs.push_back({example, {"-l" + std::to_string(1 + k / 2)}, k % 4 == 0 ? decltype(Job::files){{"song.sig", sig}} : decltype(Job::files){}});
    } else {
      ZmdBuilder b;
      // An odd job k has k + 1 tracks, so the sizes are 2, 4, 6 and 8. For k = 3 the tracks start
      // on notes 60 to 63 and all go on to note 67.
      for (int t = 0; t <= k; ++t) b.track(static_cast<uint8_t>(9 + t), cat({note(60 + t, 48, 40), note(64 + k, 24, 20)}));
      jobs.push_back({program_runner::as_string(b.build()), {"-j"}, {}});
    }
  }
  std::vector<Outcome> alone;
  for (const Job& j : jobs) alone.push_back(run_convert("song.zmd", j.zmd, j.switches, j.files));
  for (const Outcome& o : alone) ASSERT_EQ(o.status, 0) << o.messages;

  // Sized before the threads start: each thread appends only to its own inner vector, so no lock
  // is needed as long as the outer one does not grow.
  std::vector<std::vector<Outcome>> together(jobs.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round)
        together[i].push_back(run_convert("song.zmd", jobs[i].zmd, jobs[i].switches, jobs[i].files));
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Compared only after the joins, on the main thread, with the sequential run as the expected
    // side.
    for (const Outcome& o : together[i]) expect_same(alone[i], o, "job " + std::to_string(i));
  }
}

TEST(Convert, VersionIsTheOneTheProgramAnnounces) {
  EXPECT_EQ(kelvo::version(), "1.61");
  // The comma closes the match, so a longer number that merely begins with this version does not
  // pass.
  EXPECT_NE(std::string(msg::kBanner).find("version " + std::string(kelvo::version()) + ","), std::string::npos);
}

// Long options work in the switches as on the command line; --help and
// --version, having no standard output here, answer in the messages.
TEST(Convert, LongOptionsInTheSwitches) {
  const std::string zmd = example_file("song.zmd");
  const std::string sig = example_file("song.sig");
  std::map<std::string, std::string> files{{"song.sig", sig}};
  for (const std::vector<std::string>& switches : std::vector<std::vector<std::string>>{
           {"--meta-text=utf-8"}, {"--lang=en", "-j"}, {"--encoding=utf-8", "--bogus"}}) {
    // Only equality is demanded, so the set with --bogus can check an error by the same line as
    // the sets that convert.
    expect_same(run_program("song.zmd", zmd, switches, files), run_convert("song.zmd", zmd, switches, files),
                switches[0]);
  }
  const Bytes song = bytes_of(zmd);
  kelvo::Request request;
  request.zmd = song;
  request.switches = {"--version"};
  kelvo::Result r = kelvo::convert(request);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.messages, "kelvo 1.61\n");
  EXPECT_TRUE(r.midi.empty());
  request.switches = {"--lang=en", "--help"};
  r = kelvo::convert(request);
  EXPECT_EQ(r.status, 0);
  // Searching backwards from position 0 can match only at the start, so nothing, not even the
  // banner, may precede the usage text.
  EXPECT_EQ(r.messages.rfind("Usage: kelvo", 0), 0u);
  EXPECT_NE(r.messages.find("--meta-text=cp932|utf-8"), std::string::npos);
}

}  // namespace

// The warnings are told apart from the other messages in every language,
// though most of them say "Warning:" only in English.
TEST(Convert, WarningsAreListedInEitherLanguage) {
  ZmdBuilder b;
  b.track(9, cat({note(60, 48, 40), {0xC0, 10}, note(62, 48, 40)}));  // a [loop] without its [do]
  const Bytes warned = b.build();
  kelvo::Request request;
  request.zmd = warned;
  request.name = "warned.zmd";
  for (const std::vector<std::string>& switches :
       std::vector<std::vector<std::string>>{{}, {"--lang=en"}, {"--encoding=utf-8"}}) {
    request.switches = switches;
    kelvo::Result r = kelvo::convert(request);
    ASSERT_EQ(r.status, 0);
    // Fatal on failure, because the next lines read the first warning.
    ASSERT_EQ(r.warnings.size(), 1u) << r.messages;
    // A listed warning is a whole piece of the messages, without the line break that ends it there
    // and without one in front.
    EXPECT_NE(r.messages.find(r.warnings[0] + "\n"), std::string::npos) << r.warnings[0];
    EXPECT_NE(r.warnings[0].front(), '\n');
  }
  request.switches = {"--lang=en"};
  EXPECT_EQ(kelvo::convert(request).warnings[0], "Warning: [loop] without [do] is skipped.");

  const std::string example = example_file("song.zmd");
  const Bytes clean = bytes_of(example);
  request.zmd = clean;
  request.switches = {};
  // A song with nothing to warn about must give an empty list, so ordinary messages are not taken
  // for warnings.
  EXPECT_TRUE(kelvo::convert(request).warnings.empty());
}

// A reader that finds a file in another letter case gives its name, and the
// messages name it as the program's do; the bytes alone stand for the name
// asked for.
TEST(Convert, FilesFoundUnderAnotherNameAreNamedSo) {
  const std::string zmd = example_file("song.zmd");
  const std::string sig = example_file("song.sig");
  Sandbox box;
  box.put("song.zmd", zmd);
  box.put("SONG.SIG", sig);
  program_runner::RunResult program = box.run({"song.zmd"});
  ASSERT_EQ(program.status, 0);
  // Makes sure the program really reports the name as found on disk; otherwise the comparison
  // below would not test the naming.
  ASSERT_NE(program.err.find("SONG.SIG"), std::string::npos);

  const Bytes song = bytes_of(zmd);
  const Bytes sig_bytes = bytes_of(sig);
  kelvo::Request request;
  request.zmd = song;
  request.name = "song.zmd";
  request.read_file = [&](const std::string& name) -> std::optional<kelvo::FoundFile> {
    if (name != "song.sig") return std::nullopt;
    return kelvo::FoundFile(sig_bytes, "SONG.SIG");
  };
  kelvo::Result found = kelvo::convert(request);
  expect_same(Outcome{program.status, box.get("song.MID"), program.err},
              Outcome{found.status, std::string(found.midi.begin(), found.midi.end()), found.messages}, "found");

  // The same bytes without a name: the MIDI must not change, and the messages fall back to the
  // name asked for.
  request.read_file = [&](const std::string& name) -> std::optional<kelvo::Bytes> {
    if (name != "song.sig") return std::nullopt;
    return sig_bytes;
  };
  kelvo::Result asked = kelvo::convert(request);
  EXPECT_EQ(asked.midi, found.midi);
  EXPECT_NE(asked.messages.find("song.sig"), std::string::npos);
  EXPECT_EQ(asked.messages.find("SONG.SIG"), std::string::npos);
}
