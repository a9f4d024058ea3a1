// kelvo --batch and --info run as a user runs them, on a collection built
// in a temporary directory: each song gives the single-song program's
// bytes, the report and the summary account for every song, and the run
// does not depend on the number of jobs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "captured_context.h"
#include "kelvo/kelvo.h"
#include "long_song.h"
#include "program_runner.h"
#include "report_reader.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

namespace fs = std::filesystem;
using program_runner::as_string;
using program_runner::RunOptions;
using program_runner::RunResult;
using program_runner::Sandbox;
using report_reader::Json;

std::string example_file(const std::string& name) {
  return program_runner::read_file(std::string(KELVO_SOURCE_DIR) + "/examples/" + name);
}

std::string mdd_song(const std::string& mdd) {
  ZmdBuilder b;
  b.common(cat({{0x62}, text_bytes(mdd)})).track(9, note(60, 48, 40));
  return as_string(b.build());
}

std::string fm_song() {
  ZmdBuilder b;
  b.track(0, note(60, 48, 40)).track(1, note(64, 48, 40));
  return as_string(b.build());
}

std::string warning_song() {
  ZmdBuilder b;
  b.version(0xF0).track(9, note(60, 96, 40));
  return as_string(b.build());
}

struct Song {
  std::string source;
  const char* result;
  int status;
  int converted, skipped;  // tracks
  std::string mirrored;    // destination under --out-dir=out, "" for a failed song
};

// The collection of every case, with what the run gives for each song, in
// the stable order.
const std::vector<Song> kSongs = {
    {"col/a/SONG1.zmd", "converted", 0, 3, 0, "out/a/SONG1.MID"},
    {"col/a/b/Song2.ZMD", "converted", 0, 1, 0, "out/a/b/Song2.MID"},
    {"col/c/readme.zmd", "failed", 1, 0, 0, ""},
    {"col/c/song3.Zmd", "failed", 1, 0, 0, ""},
    {"col/d/SAME.ZMD", "converted", 0, 1, 0, "out/d/SAME.MID"},
    {"col/d/SAME.zmd", "failed", 1, 0, 0, ""},
    {"col/fm/fm.zmd", "converted", 0, 0, 2, "out/fm/fm.MID"},
    {"col/w/warn.zmd", "warnings", 0, 1, 0, "out/w/warn.MID"},
    {"nothere", "failed", 1, 0, 0, ""},
    {"other/tune.bin", "converted", 0, 1, 0, "out/tune.MID"},
};
const std::vector<std::string> kPaths = {"col", "other/tune.bin", "nothere"};

void build_collection(const Sandbox& box) {
  for (const char* dir : {"col/a/b", "col/c", "col/d", "col/fm", "col/w", "other"}) fs::create_directories(box / dir);
  box.put("col/a/SONG1.zmd", example_file("song.zmd"));
  box.put("col/a/song1.SIG", example_file("song.sig"));  // found in another letter case
  box.put("col/a/b/Song2.ZMD", mdd_song("SETUP"));
  box.put("col/a/b/SETUP.MDD", "F0 41 10 42 12 F7\r\n");
  box.put("col/c/song3.Zmd", mdd_song("NONE"));  // its MDD file is missing
  box.put("col/c/readme.zmd", "just a text file\n");
  box.put("col/c/notes.txt", "not a song");
  box.put("col/d/SAME.ZMD", mdd_song("SETUP2"));
  box.put("col/d/SETUP2.MDD", "F0 43 10 F7\r\n");
  box.put("col/d/SAME.zmd", fm_song());
  box.put("col/fm/fm.zmd", fm_song());
  box.put("col/w/warn.zmd", warning_song());
  box.put("other/tune.bin", warning_song().replace(7, 1, std::string(1, '\x20')));
  fs::create_symlink("../..", box / "col/a/b/up");  // a loop
}

std::vector<std::string> batch_args(std::vector<std::string> options) {
  options.insert(options.begin(), "--batch");
  options.insert(options.end(), kPaths.begin(), kPaths.end());
  return options;
}

// The single-song program on the song in the song's own directory: status
// and MIDI bytes (removed again).
std::pair<int, std::string> single(const Sandbox& box, const std::string& source) {
  fs::path path(source);
  RunOptions in;
  in.directory = path.parent_path().string();
  RunResult r = box.run({path.filename().string()}, in);
  fs::path mid = box / in.directory / (path.stem().string() + ".MID");
  std::string bytes = program_runner::read_file(mid);
  fs::remove(mid);
  return {r.status, bytes};
}

Json parse_json(const std::string& text) {
  Json j;
  EXPECT_TRUE(report_reader::JsonParser(text).parse(j)) << text;
  return j;
}

// Every file below `dir`, by its path there, with its bytes.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = program_runner::read_file(e.path());
  }
  return files;
}

TEST(Batch, EverySongAsTheSingleSongProgramConvertsIt) {
  Sandbox box;
  build_collection(box);
  RunResult r = box.run(batch_args({"--out-dir=out", "--report=songs.json"}));
  EXPECT_EQ(r.status, 1);  // some songs failed
  EXPECT_EQ(r.out, "");
  Json report = parse_json(box.get("songs.json"));
  const std::vector<Json>& records = report["songs"].items;
  ASSERT_EQ(records.size(), kSongs.size());
  std::set<std::string> written;
  for (size_t k = 0; k < kSongs.size(); ++k) {
    const Song& want = kSongs[k];
    const Json& got = records[k];
    SCOPED_TRACE(want.source);
    EXPECT_EQ(got["source"].text, want.source);
    EXPECT_EQ(got["result"].text, want.result);
    EXPECT_EQ(got["status"].number, want.status);
    EXPECT_EQ(got["tracks_converted"].number, want.converted);
    EXPECT_EQ(got["tracks_skipped"].number, want.skipped);
    EXPECT_EQ(got["destination"].text, want.mirrored);
    EXPECT_EQ(got["warnings"].number, std::string(want.result) == "warnings" ? 1 : 0);
    if (want.status != 0) {
      EXPECT_FALSE(got["first_message"].text.empty());
      continue;
    }
    written.insert(fs::path(want.mirrored).lexically_relative("out").string());
    std::string batch_midi = box.get(want.mirrored);
    if (want.source == "col/d/SAME.ZMD") continue;  // the single program's default would clash with SAME.zmd's
    auto [status, midi] = single(box, want.source);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(batch_midi, midi);
    kelvo::SongFacts facts = kelvo::describe(Bytes(midi.begin(), midi.end()));
    EXPECT_NEAR(got["length_seconds"].number, facts.length_seconds, 0.0005);
    EXPECT_EQ(facts.length_seconds > 0, want.converted > 0);
    EXPECT_EQ(got["midi_bytes"].number, static_cast<double>(midi.size()));
  }
  // The totals add up the records.
  const Json& totals = report["totals"];
  double converted = 0, warned = 0, failed = 0, bytes = 0;
  for (const Json& got : records) {
    converted += got["status"].number == 0;
    warned += got["result"].text == "warnings";
    failed += got["status"].number != 0;
    bytes += got["midi_bytes"].number;
  }
  EXPECT_EQ(totals["found"].number, static_cast<double>(kSongs.size()));
  EXPECT_EQ(totals["converted"].number, converted);
  EXPECT_EQ(totals["warnings"].number, warned);
  EXPECT_EQ(totals["failed"].number, failed);
  EXPECT_EQ(totals["midi_bytes"].number, bytes);
  EXPECT_GT(totals["seconds"].number, 0);
  // Nothing but the converted songs' files, and no temporaries.
  std::set<std::string> found;
  for (const auto& [name, bytes] : tree(box / "out")) found.insert(name);
  EXPECT_EQ(found, written);
  // The failed songs fail as the single program fails them.
  for (const char* source : {"col/c/readme.zmd", "col/c/song3.Zmd"}) EXPECT_EQ(single(box, source).first, 1) << source;
}

TEST(Batch, ReportHoldsTheFilesUsedAndTheWholeMessages) {
  Sandbox box;
  build_collection(box);
  box.run(batch_args({"--out-dir=out", "--report=songs.json", "--lang=en"}));
  const Json report = parse_json(box.get("songs.json"));
  const std::vector<Json>& records = report["songs"].items;
  ASSERT_EQ(records.size(), kSongs.size());
  const Json& song1 = records[0];
  EXPECT_EQ(song1["title"].text, "kelvo example song");
  ASSERT_EQ(song1["side_files"].items.size(), 1u);
  EXPECT_EQ(song1["side_files"].items[0]["path"].text, "col/a/song1.SIG");
  EXPECT_TRUE(song1["side_files"].items[0]["found"].boolean);
  EXPECT_EQ(song1["tracks"].items[0]["name"].text, "Melody");
  EXPECT_GT(song1["tracks"].items[0]["notes"].number, 10);
  const Json& song2 = records[1];
  EXPECT_EQ(song2["side_files"].items[1]["path"].text, "col/a/b/SETUP.MDD");
  EXPECT_TRUE(song2["side_files"].items[1]["found"].boolean);
  const Json& missing_mdd = records[3];
  EXPECT_EQ(missing_mdd["first_message"].text, "Error: NONE.MDD: MDD file not found.");
  EXPECT_FALSE(missing_mdd["side_files"].items[1]["found"].boolean);
  EXPECT_EQ(records[2]["first_message"].text, "Error: col/c/readme.zmd is not a ZMD file.");
  EXPECT_EQ(records[5]["first_message"].text,
            "Error: col/d/SAME.zmd: its destination out/d/SAME.MID is written for col/d/SAME.ZMD, which comes first.");
  EXPECT_EQ(records[7]["first_message"].text.rfind("Warning: ", 0), 0u);
  EXPECT_EQ(records[8]["first_message"].text, "Error: nothere: file not found.");
  // Every message, as the song's own run writes it.
  std::string messages = records[6]["messages"].text;
  EXPECT_EQ(messages, std::string(msg::kBanner) + format_text(msg::kFmSkipped, 1) + msg::kTrackDone +
                          format_text(msg::kFmSkipped, 2) + msg::kTrackDone + msg::kCompleted);
  // The FM tracks are named as skipped in the tracks list.
  EXPECT_EQ(records[6]["tracks"].items[0]["kind"].text, "FM");
  EXPECT_FALSE(records[6]["tracks"].items[0]["converted"].boolean);
}

TEST(Batch, CsvReportHasTheSameRecords) {
  Sandbox box;
  build_collection(box);
  RunResult r = box.run(batch_args({"--out-dir=out", "--report=songs.csv"}));
  EXPECT_EQ(r.status, 1);
  bool ok = false;
  auto rows = report_reader::read_csv(box.get("songs.csv"), ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), kSongs.size() + 1);
  EXPECT_EQ(rows[0][0], "source");
  for (size_t k = 0; k < kSongs.size(); ++k) {
    EXPECT_EQ(rows[k + 1][0], kSongs[k].source);
    EXPECT_EQ(rows[k + 1][2], kSongs[k].result) << kSongs[k].source;
    EXPECT_EQ(rows[k + 1][3], std::to_string(kSongs[k].status)) << kSongs[k].source;
    EXPECT_EQ(rows[k + 1][8], std::to_string(kSongs[k].skipped)) << kSongs[k].source;
  }
  // The first error line of a Japanese message, in UTF-8.
  EXPECT_EQ(rows[3][5], "Error: col/c/readme.zmdは ZMD形式のフォーマットではありません。");
}

TEST(Batch, DestinationsBesideTheSourcesByDefault) {
  Sandbox box;
  build_collection(box);
  RunResult r = box.run(batch_args({}));
  EXPECT_EQ(r.status, 1);
  for (const Song& s : kSongs) {
    if (s.status != 0 || s.source == "col/d/SAME.ZMD") continue;
    fs::path beside = fs::path(s.source).parent_path() / (fs::path(s.source).stem().string() + ".MID");
    std::string batch_midi = box.get(beside.string());
    EXPECT_EQ(batch_midi, single(box, s.source).second) << s.source;
  }
  EXPECT_TRUE(box.has("col/d/SAME.MID"));
  EXPECT_FALSE(box.has("col/c/readme.MID"));
  EXPECT_FALSE(box.has("col/c/song3.MID"));
}

TEST(Batch, OneJobOrEightGiveTheSameFilesAndReport) {
  Sandbox box;
  build_collection(box);
  box.run(batch_args({"--out-dir=o1", "--jobs=1", "--report=r1.json"}));
  box.run(batch_args({"--out-dir=o8", "--jobs=8", "--report=r8.json"}));
  EXPECT_EQ(tree(box / "o1"), tree(box / "o8"));
  // The same records but for the times and the destinations' directory.
  auto comparable = [](std::string text) {
    text = std::regex_replace(text, std::regex("\"seconds\": [0-9.]+"), "");
    return std::regex_replace(text, std::regex("o[18]/"), "");
  };
  EXPECT_EQ(comparable(box.get("r1.json")), comparable(box.get("r8.json")));
}

TEST(Batch, LinesSummaryAndFailuresOffATerminal) {
  Sandbox box;
  build_collection(box);
  RunResult r = box.run(batch_args({"--out-dir=out", "--lang=en"}));
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = r.err.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(r.err.substr(start, end - start));
  ASSERT_EQ(lines.size(), kSongs.size() + 1 + 4 + 1);
  for (size_t k = 0; k < kSongs.size(); ++k) {
    std::string head = "[" + std::to_string(k + 1) + "/10] " + kSongs[k].source + ": ";
    EXPECT_EQ(lines[k].rfind(head, 0), 0u) << lines[k];
  }
  EXPECT_EQ(lines[1], "[2/10] col/a/b/Song2.ZMD: converted");
  EXPECT_EQ(lines[7], "[8/10] col/w/warn.zmd: converted with warnings");
  EXPECT_EQ(lines[2], "[3/10] col/c/readme.zmd: failed: Error: col/c/readme.zmd is not a ZMD file.");
  EXPECT_EQ(lines[10], "Failed songs:");
  EXPECT_EQ(lines[11], "  col/c/readme.zmd: Error: col/c/readme.zmd is not a ZMD file.");
  EXPECT_EQ(lines[14], "  nothere: Error: nothere: file not found.");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[15], m, std::regex(R"((\d+) songs: (\d+) converted \((\d+) with warnings\), )"
                                                         R"((\d+) failed; (\d+) bytes of MIDI written in [0-9.]+ s\.)")))
      << lines[15];
  EXPECT_EQ(m[1], "10");
  EXPECT_EQ(m[2], "6");
  EXPECT_EQ(m[3], "1");
  EXPECT_EQ(m[4], "4");
  size_t bytes = 0;
  for (const auto& [name, data] : tree(box / "out")) bytes += data.size();
  EXPECT_EQ(m[5], std::to_string(bytes));

  // --quiet: the failures and the summary only.
  r = box.run(batch_args({"--out-dir=out", "--lang=en", "--quiet"}));
  EXPECT_EQ(r.err.rfind("Failed songs:\n", 0), 0u) << r.err;
  // A collection without failures ends with status 0; one with no songs with 1.
  r = box.run({"--batch", "col/w", "col/fm", "--out-dir=out"});
  EXPECT_EQ(r.status, 0) << r.err;
  fs::create_directories(box / "empty");
  r = box.run({"--batch", "empty", "--lang=en"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: no song was found.\n"), std::string::npos) << r.err;
}

TEST(Batch, SwitchesApplyToEverySongAndThoseNamingFilesAreRefused) {
  Sandbox box;
  build_collection(box);
  RunResult r = box.run({"--batch", "--out-dir=out", "-l3", "-m", "col/fm", "col/w"});
  EXPECT_EQ(r.status, 0) << r.err;
  RunOptions in;
  in.directory = "col/fm";
  box.run({"fm.zmd", "-l3", "-m"}, in);
  EXPECT_EQ(box.get("out/fm.MID"), box.get("col/fm/fm.MID"));

  const struct {
    std::vector<std::string> args;
    const char* refused;
  } cases[] = {
      {{"-o", "x.mid"}, "-o"}, {{"-oout"}, "-o"}, {{"-c"}, "-c"}, {{"-jc"}, "-c"},
      {{"-e", "log"}, "-e"},   {{"-g", "s.sig"}, "-g"}, {{"-"}, "-"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--batch", "--out-dir=refused"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("col");
    r = box.run(args);
    EXPECT_EQ(r.status, 1) << c.refused;
    EXPECT_EQ(r.err, format_text(msg::kBatchRefusedSwitch, c.refused)) << c.refused;
    EXPECT_FALSE(box.has("refused")) << c.refused;
  }
  // A bad switch is refused before any song, as by the single-song program.
  r = box.run({"--batch", "--out-dir=refused", "-q", "col"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, format_text(msg::kInvalidSwitch.japanese, "q"));
  EXPECT_EQ(r.out, usage_text());
  for (const char* bad : {"--jobs=0", "--jobs=x", "--jobs", "--jobs=1025"}) {
    r = box.run({"--batch", bad, "col"});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.err, format_text(msg::kBatchBadJobs, bad)) << bad;
  }
  r = box.run({"--batch", "--bogus", "col"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, format_text(msg::kUnknownOption, "--bogus"));
  r = box.run({"--batch"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, msg::kBatchNoPath);
  EXPECT_FALSE(box.has("refused"));
  // --help answers wherever it stands.
  r = box.run({"--batch", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, help_text());
}

// Most warnings say "Warning:" only in English; a song with one of them
// counts as converted with warnings in the default Japanese messages too.
TEST(Batch, WarningsCountInEveryLanguage) {
  Sandbox box;
  fs::create_directories(box / "col");
  ZmdBuilder b;
  b.track(9, cat({note(60, 48, 40), {0xC0, 10}, note(62, 48, 40)}));  // a [loop] without its [do]
  box.put("col/loop.zmd", as_string(b.build()));
  for (const char* lang : {"--lang=ja", "--lang=en"}) {
    RunResult r = box.run({"--batch", lang, "--report=songs.csv", "col"});
    EXPECT_EQ(r.status, 0) << lang;
    bool ok = false;
    std::vector<std::vector<std::string>> rows = report_reader::read_csv(box.get("songs.csv"), ok);
    ASSERT_TRUE(ok) << lang;
    ASSERT_EQ(rows.size(), 2u) << lang;
    std::map<std::string, std::string> song;
    for (size_t k = 0; k < rows[0].size(); ++k) song[rows[0][k]] = rows[1][k];
    EXPECT_EQ(song["result"], "warnings") << lang;
    EXPECT_EQ(song["warnings"], "1") << lang;
    EXPECT_FALSE(song["first_message"].empty()) << lang;
  }
}

TEST(Batch, WithoutTheOptionTheArgumentsKeepTheirMeaning) {
  Sandbox box;
  build_collection(box);
  // "--batch" after -o or behind "--" is a name; as a destination it
  // begins with "-" and so is standard output.
  RunResult r = box.run({"col/a/SONG1.zmd", "-o", "--batch"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("MThd", 0), 0u);
  EXPECT_FALSE(box.has("col/a/SONG1.MID"));
  // Behind "--" it is the name of a source file, here one that is missing.
  r = box.run({"--", "--batch"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(msg::kBanner) + format_text(msg::kFileNotFound, "--batch"));
  // A second source is still ignored; in English the warning points to --batch, once.
  r = box.run({"--lang=en", "col/w/warn.zmd", "col/fm/fm.zmd", "col/a/SONG1.zmd"});
  EXPECT_EQ(r.status, 0);
  std::string ignored = message_in(msg::kThirdInputFile, Language::kEnglish, TextEncoding::kCp932);
  std::string hint = message_in(msg::kUseBatchForMany, Language::kEnglish, TextEncoding::kCp932);
  EXPECT_NE(r.err.find(ignored + hint + ignored + message_in(msg::kModifiedDriver, Language::kEnglish,
                                                             TextEncoding::kCp932)),
            std::string::npos)
      << r.err;
  // In a run over many songs such a name is a song like any other.
  box.put("-x.zmd", box.get("col/w/warn.zmd"));
  r = box.run({"--batch", "--", "-x.zmd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.get("-x.MID"), single(box, "col/w/warn.zmd").second);
}

TEST(Batch, InfoShowsWhatEachSongHoldsAndWritesNothing) {
  Sandbox box;
  build_collection(box);
  RunResult r = box.run({"--info", "--lang=en", "col/a/SONG1.zmd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("col/a/SONG1.zmd\n  result: converted (exit status 0)\n  title: kelvo example song\n  length: ", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("  track  1: MIDI  ch  1  notes "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Melody\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  signature: col/a/song1.SIG\n"), std::string::npos) << r.out;
  EXPECT_FALSE(box.has("col/a/SONG1.MID"));
  // One song without --batch ends with its own status.
  r = box.run({"--info", "--lang=en", "col/c/song3.Zmd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("  MDD: col/c/NONE.MDD (missing)\n"), std::string::npos) << r.out;
  // A song without a signature file has none; nothing is missing.
  EXPECT_NE(r.out.find("  signature: none\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("sig (missing)"), std::string::npos) << r.out;
  r = box.run({"--info", "col/c/song3.Zmd"});
  EXPECT_NE(r.out.find(format_text(msg::kInfoFileNone, "signature")), std::string::npos) << r.out;
  r = box.run({"--info", "--lang=en", "col/fm/fm.zmd"});
  EXPECT_NE(r.out.find("  track  1: FM    ch  1  skipped (-M converts it)\n"), std::string::npos) << r.out;

  // With --batch and a report: the records, no MIDI files, no readable text.
  r = box.run(batch_args({"--info", "--report=info.json"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const Json report = parse_json(box.get("info.json"));
  const std::vector<Json>& records = report["songs"].items;
  ASSERT_EQ(records.size(), kSongs.size());
  EXPECT_EQ(records[0]["result"].text, "converted");
  EXPECT_EQ(records[0]["destination"].text, "");
  EXPECT_EQ(report["totals"]["found"].number, static_cast<double>(kSongs.size()));
  EXPECT_GT(records[0]["midi_bytes"].number, 0);
  // Without destinations, no two songs meet.
  EXPECT_EQ(records[5]["result"].text, "converted");
  for (const auto& [name, bytes] : tree(box / "col")) EXPECT_NE(fs::path(name).extension(), ".MID") << name;
}

// One track of `notes` notes: a song that takes a while to convert.
TEST(Batch, InterruptStopsStartingSongsAndLeavesNoPartialFiles) {
  Sandbox box;
  fs::create_directories(box / "big");
  const std::string song = long_song(20000);
  const int kCount = 400;
  for (int k = 0; k < kCount; ++k) box.put("big/s" + std::to_string(1000 + k) + ".zmd", song);
  RunResult one = box.run({"big/s1000.zmd", "-o", "expected.mid"});
  ASSERT_EQ(one.status, 0);
  const std::string expected = box.get("expected.MID");

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.dir().c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(KELVO_BINARY, KELVO_BINARY, "--batch", "--jobs=1", "--report=r.json", "big", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Once the first songs are written, Ctrl-C.
  auto mids = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(box / "big")) n += e.path().extension() == ".MID";
    return n;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mids() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(pid, SIGINT);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus));
  // About a second of work; a machine that did all of it before the
  // signal arrived has nothing to show here.
  if (WEXITSTATUS(wstatus) == 0 && mids() == kCount) GTEST_SKIP() << "the run ended before the interrupt";
  EXPECT_EQ(WEXITSTATUS(wstatus), 130);
  int written = 0;
  for (const auto& e : fs::directory_iterator(box / "big")) {
    std::string name = e.path().filename().string();
    if (e.path().extension() == ".zmd") continue;
    ASSERT_EQ(e.path().extension(), ".MID") << name;  // no temporaries
    EXPECT_EQ(program_runner::read_file(e.path()), expected) << name;
    ++written;
  }
  EXPECT_GE(written, 2);
  EXPECT_LT(written, kCount);
  // The report lists the songs that were done, all of them converted.
  const Json report = parse_json(box.get("r.json"));
  const std::vector<Json>& records = report["songs"].items;
  EXPECT_EQ(records.size(), static_cast<size_t>(written));
  for (const Json& r : records) EXPECT_EQ(r["result"].text, "converted");
}

}  // namespace
