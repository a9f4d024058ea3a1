// The typed face of the library: options as a record, the one parser of
// switches behind parse_switches and Request::switches, messages as records
// with their kinds, and the song's facts in UTF-8.
#include "kelvo/kelvo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../program/program_runner.h"
#include "zmd_builder.h"

namespace {

using kelvo::MessageKind;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string example_file(const std::string& name) {
  return program_runner::read_file(std::string(KELVO_SOURCE_DIR) + "/examples/" + name);
}

// テスト曲 and ピアノ in code page 932, as the songs' home system wrote them.
const std::string kTitleCp932 = "\x83\x65\x83\x58\x83\x67\x8b\xc8";
const std::string kTitleUtf8 = "テスト曲";
const std::string kPianoCp932 = "\x83\x73\x83\x41\x83\x6d";
const std::string kPianoUtf8 = "ピアノ";

// Two MIDI tracks (channels 1 and 3, 2 and 3 notes) and an FM track, with a
// Japanese title; the signature file names the first track.
Bytes japanese_song() {
  ZmdBuilder b;
  b.common(cat({{0x7F}, text_bytes(kTitleCp932, true)}))
      .track(9, cat({note(60, 48, 40), note(62, 48, 40)}))
      .track(11, cat({note(64, 24, 20), note(65, 24, 20), note(67, 24, 20)}))
      .track(0, note(60, 48, 40));
  return b.build();
}

std::map<std::string, std::string> japanese_files() {
  return {{"song.sig", "\x8a\x79:" + kPianoCp932 + "\r\n"}};  // 楽:ピアノ
}

kelvo::Result convert(const Bytes& zmd, const kelvo::Options& options, const std::vector<std::string>& switches = {},
                      std::map<std::string, std::string> files = {}) {
  kelvo::Request request;
  request.zmd = zmd;
  request.options = options;
  request.switches = switches;
  request.read_file = [files](const std::string& name) -> std::optional<kelvo::Bytes> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return bytes_of(it->second);
  };
  return kelvo::convert(request);
}

// Each switch set and the typed options it stands for give the same
// conversion, whether the caller holds the record or the strings.
TEST(TypedCore, OptionsAndTheirSwitchesGiveTheSameConversion) {
  const Bytes zmd = bytes_of(example_file("song.zmd"));
  const std::map<std::string, std::string> files = {{"song.sig", example_file("song.sig")}};
  struct Case {
    std::vector<std::string> switches;
    void (*set)(kelvo::Options&);
  };
  const Case cases[] = {
      {{}, [](kelvo::Options&) {}},
      {{"-l3", "-j"}, [](kelvo::Options& o) { o.loop_count = 3; o.fit_loops = true; }},
      {{"-f20d96"}, [](kelvo::Options& o) { o.fade_speed = 20; o.fade_delay = 96; }},
      {{"-u", "-s", "-b4"}, [](kelvo::Options& o) { o.round_tempo = true; o.running_status = false; o.bend_interval = 4; }},
      {{"-i", "-r"}, [](kelvo::Options& o) { o.embed_init = true; o.release = kelvo::ReleaseMode::kOmitKeyOffs; }},
      {{"-i7", "-r5"}, [](kelvo::Options& o) {
         o.embed_init = true;
         o.init_interval = 7;
         o.release = kelvo::ReleaseMode::kCutGates;
         o.release_gate = 5;
       }},
      {{"-a", "-m", "-x2", "-t1"}, [](kelvo::Options& o) { o.timer_a = true; o.fm_tracks = true; o.exclusive_wait = 2; o.track_buffer_kb = 1; }},
      {{"--lang=en", "--encoding=utf-8", "--meta-text=utf-8"}, [](kelvo::Options& o) {
         o.language = kelvo::Language::kEnglish;
         o.encoding = kelvo::Encoding::kUtf8;
         o.meta_text = kelvo::Encoding::kUtf8;
       }},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& s : c.switches) what += " " + s;
    kelvo::Options typed;
    c.set(typed);
    kelvo::ParsedSwitches parsed = kelvo::parse_switches(c.switches);
    ASSERT_FALSE(parsed.stop) << what;
    EXPECT_EQ(parsed.options, typed) << what;
    kelvo::Result from_switches = convert(zmd, {}, c.switches, files);
    kelvo::Result from_options = convert(zmd, typed, {}, files);
    ASSERT_EQ(from_switches.status, 0) << what << from_switches.messages;
    EXPECT_EQ(from_options.status, 0) << what;
    EXPECT_EQ(from_options.midi, from_switches.midi) << what;
    EXPECT_EQ(from_options.messages, from_switches.messages) << what;
    EXPECT_EQ(from_options.records, from_switches.records) << what;
  }
}

// parse_switches refuses as the program does: the same status and the same
// words, which the program writes after its banner.
TEST(TypedCore, ParseSwitchesRefusesAsTheProgramDoes) {
  struct Case {
    std::vector<std::string> switches;
    const char* refused;
    int status;
  };
  const Case cases[] = {
      {{"-l3", "-b0"}, "-b0", 1},      {{"-f200"}, "-f200", 1},     {{"-q"}, "-q", 1},
      {{"--lang=fr"}, "--lang=fr", 1}, {{"--nope"}, "--nope", 1},   {{"-l99999999999"}, "-l99999999999", 1},
      {{"-o", "x.mid"}, "-o", 1},      {{"-c"}, "-c", 1},           {{"--lang=en", "-t0"}, "-t0", 1},
  };
  const Bytes zmd = bytes_of(example_file("song.zmd"));
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& s : c.switches) what += " " + s;
    kelvo::ParsedSwitches parsed = kelvo::parse_switches(c.switches);
    ASSERT_TRUE(parsed.stop) << what;
    EXPECT_EQ(parsed.stop->argument, c.refused) << what;
    EXPECT_EQ(parsed.stop->status, c.status) << what;
    ASSERT_FALSE(parsed.stop->messages.empty()) << what;
    EXPECT_EQ(parsed.stop->messages.front().kind, MessageKind::kError) << what;
    // The conversion given the same strings says the same after its banner.
    kelvo::Result result = convert(zmd, {}, c.switches);
    EXPECT_EQ(result.status, c.status) << what;
    ASSERT_GE(result.records.size(), 2u) << what;
    EXPECT_EQ(result.records[0].kind, MessageKind::kProgress) << what;
    EXPECT_EQ(result.records[1].text, parsed.stop->messages.front().text) << what;
  }
  // --help and --version answer with status 0.
  kelvo::ParsedSwitches version = kelvo::parse_switches(std::vector<std::string>{"--version"});
  ASSERT_TRUE(version.stop);
  EXPECT_EQ(version.stop->status, 0);
  EXPECT_EQ(version.stop->messages.at(0).text, "kelvo " + std::string(kelvo::version()) + "\n");
  // Warnings come back beside good options.
  kelvo::ParsedSwitches extra = kelvo::parse_switches(std::vector<std::string>{"-l4", "other.zmd"});
  ASSERT_FALSE(extra.stop);
  EXPECT_EQ(extra.options.loop_count, 4);
  ASSERT_EQ(extra.warnings.size(), 1u);
  EXPECT_EQ(extra.warnings[0].kind, MessageKind::kWarning);
}

// A field out of its range is refused with the words of its switch, naming
// the field, in either language.
TEST(TypedCore, FieldsOutOfRangeAreRefusedNamingTheField) {
  const Bytes zmd = bytes_of(example_file("song.zmd"));
  struct Case {
    void (*set)(kelvo::Options&);
    const char* english;
  };
  const Case cases[] = {
      {[](kelvo::Options& o) { o.loop_count = -1; }, "Error: loop_count: give a number from 0 to 2147483647.\n"},
      {[](kelvo::Options& o) { o.fade_speed = 128; }, "Error: fade_speed: number too large; give one from 0 to 127.\n"},
      {[](kelvo::Options& o) { o.bend_interval = 0; }, "Error: bend_interval: give a number from 1 to 127.\n"},
      {[](kelvo::Options& o) { o.track_buffer_kb = 262145; },
       "Error: track_buffer_kb: number too large; give one from 1 to 262144.\n"},
      {[](kelvo::Options& o) { o.embed_init = true; o.init_interval = -3; }, "Error: init_interval: give a number from 0 to 127.\n"},
      {[](kelvo::Options& o) { o.release = kelvo::ReleaseMode::kCutGates; o.release_gate = 300; },
       "Error: release_gate: number too large; give one from 0 to 127.\n"},
  };
  for (const Case& c : cases) {
    kelvo::Options o;
    c.set(o);
    o.language = kelvo::Language::kEnglish;
    kelvo::Result english = convert(zmd, o);
    EXPECT_EQ(english.status, 1) << c.english;
    EXPECT_TRUE(english.midi.empty());
    ASSERT_EQ(english.records.size(), 2u) << english.messages;
    EXPECT_EQ(english.records[1], (kelvo::Message{MessageKind::kError, c.english, english.records[1].offset,
                                                  english.records[1].size}));
    o.language.reset();
    kelvo::Result japanese = convert(zmd, o);
    EXPECT_EQ(japanese.status, 1);
    ASSERT_EQ(japanese.records.size(), 2u);
    EXPECT_EQ(japanese.records[1].kind, MessageKind::kError);
  }
  // The fields an unused form ignores are not looked at.
  kelvo::Options ignored;
  ignored.init_interval = 500;
  ignored.release_gate = -7;
  EXPECT_EQ(convert(zmd, ignored).status, 0);
}

// A name that is no source, or standard input, is refused after the banner.
TEST(TypedCore, NamesThatGiveNoSourceAreRefused) {
  const Bytes zmd = bytes_of(example_file("song.zmd"));
  const struct {
    const char* name;
    const char* english;
  } cases[] = {
      {"", "Error: no source file is given.\n"},
      {"-", "Error: -: a conversion in memory has no files or standard streams; the MIDI file and the messages "
            "come back in its result.\n"},
  };
  for (const auto& c : cases) {
    kelvo::Request request;
    request.zmd = zmd;
    request.name = c.name;
    request.options.language = kelvo::Language::kEnglish;
    kelvo::Result r = kelvo::convert(request);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(r.midi.empty());
    ASSERT_EQ(r.records.size(), 2u) << r.messages;
    EXPECT_EQ(r.records[1].kind, MessageKind::kError);
    EXPECT_EQ(r.records[1].text, c.english);
  }
}

// Records are UTF-8 whatever the stream's encoding, cut where the stream is
// and of the kind the message is; the stream keeps its own bytes.
TEST(TypedCore, MessagesAreRecordsInUtf8WithTheirKinds) {
  const Bytes zmd = japanese_song();
  for (bool utf8_stream : {false, true}) {
    kelvo::Options o;
    if (utf8_stream) o.encoding = kelvo::Encoding::kUtf8;
    kelvo::Result r = convert(zmd, o, {}, japanese_files());
    ASSERT_EQ(r.status, 0) << r.messages;
    std::string joined_bytes;
    bool title_seen = false;
    for (const kelvo::Message& m : r.records) {
      joined_bytes += r.messages.substr(m.offset, m.size);
      if (m.text == "TITLE:" + kTitleUtf8 + "\n") {
        title_seen = true;
        EXPECT_EQ(m.kind, MessageKind::kProgress);
      }
    }
    EXPECT_EQ(joined_bytes, r.messages) << "the records cover the stream in order";
    EXPECT_TRUE(title_seen) << "utf8 stream: " << utf8_stream;
    EXPECT_EQ(r.records.front().kind, MessageKind::kProgress);
    EXPECT_EQ(r.records.back().text, "Completed.\n");
    EXPECT_EQ(r.messages.find("TITLE:" + (utf8_stream ? kTitleUtf8 : kTitleCp932)) != std::string::npos, true);
  }
}

// The first error record of a failed song is the message that stopped it,
// in either language, and warnings are records of their own kind.
TEST(TypedCore, FirstErrorRecordIsTheOneThatStoppedTheSong) {
  ZmdBuilder missing_mdd;
  missing_mdd.common(cat({{0x62}, text_bytes("SETUP")})).track(9, note(60, 48, 40));
  const Bytes zmd = missing_mdd.build();
  for (bool english : {false, true}) {
    kelvo::Options o;
    if (english) o.language = kelvo::Language::kEnglish;
    kelvo::Result r = convert(zmd, o);
    EXPECT_EQ(r.status, 1);
    const kelvo::Message* first = nullptr;
    for (const kelvo::Message& m : r.records) {
      if (m.kind == MessageKind::kError && !first) first = &m;
    }
    ASSERT_NE(first, nullptr) << r.messages;
    EXPECT_NE(first->text.find("SETUP.MDD"), std::string::npos) << first->text;
    EXPECT_EQ(&r.records.back(), first) << "nothing follows the error";
  }
  ZmdBuilder warned;
  warned.version(0x10).track(9, note(60, 48, 40));
  kelvo::Result r = convert(warned.build(), {});
  bool warning_seen = false;
  for (const kelvo::Message& m : r.records) warning_seen |= m.kind == MessageKind::kWarning;
  EXPECT_EQ(warning_seen, !r.warnings.empty());
}

// What --info shows comes with the result: Japanese texts in UTF-8 from
// either encoding of the MIDI file's texts, one row per ZMD track.
TEST(TypedCore, TheSongsFactsComeInUtf8) {
  const Bytes zmd = japanese_song();
  for (kelvo::Encoding meta : {kelvo::Encoding::kCp932, kelvo::Encoding::kUtf8}) {
    kelvo::Options o;
    o.meta_text = meta;
    kelvo::Result r = convert(zmd, o, {}, japanese_files());
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.title, kTitleUtf8);
    ASSERT_EQ(r.tracks.size(), 3u);
    EXPECT_EQ(r.tracks[0].name, kPianoUtf8);
    EXPECT_EQ(r.tracks[0].notes, 2);
    EXPECT_EQ(r.tracks[0].channel, 1);
    EXPECT_EQ(r.tracks[1].notes, 3);
    EXPECT_EQ(r.tracks[1].channel, 3);
    EXPECT_FALSE(r.tracks[2].converted);
    EXPECT_EQ(r.tracks[2].kind, kelvo::TrackKind::kFm);
    EXPECT_EQ(r.tracks[2].notes, 0);
    kelvo::SongFacts facts = kelvo::describe(r.midi);
    EXPECT_EQ(r.length_ticks, facts.length_ticks);
    EXPECT_DOUBLE_EQ(r.length_seconds, facts.length_seconds);
    ASSERT_EQ(r.side_files.size(), 1u);
    EXPECT_EQ(r.side_files[0].name, "song.sig");
    EXPECT_TRUE(r.side_files[0].found);
    EXPECT_FALSE(r.side_files[0].mdd);
  }
  // Without the signature file it is listed as looked for and missed.
  kelvo::Result bare = convert(zmd, {});
  ASSERT_EQ(bare.side_files.size(), 1u);
  EXPECT_FALSE(bare.side_files[0].found);
  EXPECT_EQ(bare.tracks[0].name, "");
}

}  // namespace
