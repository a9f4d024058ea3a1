// The C interface against the C++ one and the program: the same songs,
// switches and files give the same status, MIDI file and message bytes
// through all three, and the C results hold the same records and facts as
// the C++ ones.
#include "kelvo/kelvo_c.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "../program/program_runner.h"
#include "base/messages.h"
#include "kelvo/kelvo.h"
#include "zmd_builder.h"

namespace {

using program_runner::Sandbox;
using FileMap = std::map<std::string, std::string>;

// Reads from the examples directory under KELVO_SOURCE_DIR, a macro set outside this file, so the
// songs come from the source tree and not from a sandbox.
std::string example_file(const std::string& name) {
  return program_runner::read_file(std::string(KELVO_SOURCE_DIR) + "/examples/" + name);
}

kelvo::Bytes bytes_of(const std::string& s) { return kelvo::Bytes(s.begin(), s.end()); }

// The three outputs every front end has.
struct Outcome {
  int status = -1;
  std::string midi;
  std::string messages;
  // Equality takes in all three members, so one EXPECT_EQ on two outcomes checks the status, each
  // byte of the MIDI file and each byte of the messages.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Outcome. The MIDI file is binary and is shown only by its size: two outcomes that print alike
// can still differ in MIDI bytes of the same length.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "status " << o.status << ", " << o.midi.size() << " MIDI bytes, messages:\n" << o.messages;
}

// Runs the program on song.zmd in a sandbox of its own, so no file of an earlier run can be picked
// up. Side files go in under their map names, where the program must find them itself, while the
// two library runs get theirs through a reader.
Outcome run_program(const std::string& zmd, const std::vector<std::string>& switches, const FileMap& files) {
  Sandbox box;
  box.put("song.zmd", zmd);
  for (const auto& [name, bytes] : files) box.put(name, bytes);
  std::vector<std::string> args = {"song.zmd"};
  args.insert(args.end(), switches.begin(), switches.end());
  program_runner::RunResult r = box.run(args);
  // The MIDI file is read only after status 0; a failed run counts as having none. A library
  // result that fails must therefore have empty MIDI data to equal it. The messages are what the
  // program wrote to standard error.
  return {r.status, r.status == 0 ? box.get("song.MID") : "", r.err};
}

// Takes settings either as fields or as switches. The tests here fill one of the two and leave the
// other at its default, so a difference can be put down to one path.
kelvo::Result run_cpp(const std::string& zmd, const kelvo::Options& options, const FileMap& files,
                      const std::vector<std::string>& switches = {}) {
  kelvo::Request request;
  // A named local, so the bytes outlive the call to convert even if the request only refers to
  // them.
  const kelvo::Bytes song = bytes_of(zmd);
  request.zmd = song;
  request.options = options;
  request.switches = switches;
  // Capturing the map by reference is enough, as convert runs before this function returns. An
  // empty optional says that there is no such file, which is not the same as a file of no bytes.
  request.read_file = [&files](const std::string& name) -> std::optional<kelvo::Bytes> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return bytes_of(it->second);
  };
  return kelvo::convert(request);
}

// Turns the MIDI bytes into a string, the form in which the program's output file is read, so the
// results of all front ends compare with one operator.
Outcome outcome_of(const kelvo::Result& r) {
  return {r.status, std::string(r.midi.begin(), r.midi.end()), r.messages};
}

// A C reader over a FileMap.
int read_from_map(void* reader_data, const char* name, kelvo_file* file) {
  // The pointer is the one run_c hands to kelvo_convert, so the cast holds only for conversions
  // started there. Other readers in these tests get other data.
  const FileMap& files = *static_cast<const FileMap*>(reader_data);
  auto it = files.find(name);
  if (it == files.end()) return KELVO_READ_MISSING;
  // What kelvo_file_give returns is passed on as the reader's own answer, so a failure to take the
  // bytes reaches the conversion too. The null last argument gives no other name for the file.
  return kelvo_file_give(file, it->second.data(), it->second.size(), nullptr);
}

// Frees a C result at the end of the scope.
struct Held {
  kelvo_result* r;
  explicit Held(kelvo_result* result) : r(result) {}
  // Copying is ruled out because two holders of one pointer would free the same result twice.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // A null result needs no check here: kelvo_result_free accepts it, as the test of null results
  // shows. Pointers got from the result, such as its texts and the signature file name of a parse,
  // end with it.
  ~Held() { kelvo_result_free(r); }
};

// The song name is the one run_program uses. The const_cast is there because the reader's data is
// a plain void pointer; read_from_map takes it back as const and changes nothing.
kelvo_result* run_c(const std::string& zmd, const kelvo_options& options, const FileMap& files) {
  return kelvo_convert(zmd.data(), zmd.size(), "song.zmd", &options, read_from_map, const_cast<FileMap*>(&files));
}

kelvo_options default_c_options() {
  kelvo_options options;
  // The struct has no values of its own before this call, so a test must start from here before it
  // sets single fields.
  kelvo_options_init(&options);
  return options;
}

// Every field of the C options, the signature file as its text.
std::pair<std::vector<int>, std::string> fields_of(const kelvo_options& o) {
  // Compares the signature file by text, so equal names at different addresses count as equal and
  // a null name equals an empty one. A field added to kelvo_options has to be added here as well,
  // or the tests that options stay unchanged will not notice it.
  return {{o.loop_count, o.fade_speed, o.fade_delay, o.bend_interval, o.exclusive_wait, o.round_tempo, o.timer_a,
           o.fit_loops, o.release, o.release_gate, o.embed_init, o.init_interval, o.fm_tracks, o.running_status,
           o.track_buffer_kb, o.language, o.encoding, o.meta_text},
          o.signature_file ? o.signature_file : ""};
}

// The C result read back into the C++ record, for comparing field by field.
kelvo::Result as_cpp(const kelvo_result* c) {
  // Works for the result of a parse as well as of a conversion. The casts of the kinds below rely
  // on the C constants having the same numbers as the C++ enumerators; a shift between them shows
  // up as a difference in the later comparison.
  kelvo::Result r;
  r.status = kelvo_result_status(c);
  size_t size = 0;
  const uint8_t* midi = kelvo_result_midi(c, &size);
  r.midi.assign(midi, midi + size);
  const char* messages = kelvo_result_messages(c, &size);
  // Copies by the reported size, not up to the first zero byte, so a wrong size shows in the
  // comparison. The check after it reads the byte just past that size, which must be zero for a C
  // caller to use the messages as a string.
  r.messages.assign(messages, size);
  EXPECT_EQ(messages[size], '\0');
  size_t count = 0;
  const kelvo_message* records = kelvo_result_records(c, &count);
  for (size_t k = 0; k < count; ++k) {
    const kelvo_message& m = records[k];
    // The length found by looking for the zero byte must equal the reported one, which also means
    // that no text has a zero byte inside it.
    EXPECT_EQ(std::string(m.text).size(), m.text_size);
    r.records.push_back({static_cast<kelvo::MessageKind>(m.kind), std::string(m.text, m.text_size), m.offset, m.size});
  }
  const char* const* warnings = kelvo_result_warnings(c, &count);
  for (size_t k = 0; k < count; ++k) r.warnings.push_back(warnings[k]);
  const kelvo_track* tracks = kelvo_result_tracks(c, &count);
  for (size_t k = 0; k < count; ++k) {
    const kelvo_track& t = tracks[k];
    // Flags are plain integers in C, so they become bool by comparison with 0, here and for the
    // side files.
    r.tracks.push_back({static_cast<kelvo::TrackKind>(t.kind), t.channel, t.converted != 0, t.name, t.notes});
  }
  r.title = kelvo_result_title(c);
  r.length_ticks = kelvo_result_length_ticks(c);
  r.length_seconds = kelvo_result_length_seconds(c);
  const kelvo_side_file* side = kelvo_result_side_files(c, &count);
  for (size_t k = 0; k < count; ++k) r.side_files.push_back({side[k].name, side[k].mdd != 0, side[k].found != 0});
  return r;
}

// Leaves out status, MIDI data and messages, which the callers compare through outcome_of. The
// sizes are asserted before each loop because the loops index both lists. A failed assertion
// leaves only this function, and the calling test goes on.
void expect_same_records(const kelvo::Result& c, const kelvo::Result& cpp, const std::string& what) {
  ASSERT_EQ(c.records.size(), cpp.records.size()) << what;
  for (size_t k = 0; k < c.records.size(); ++k) EXPECT_EQ(c.records[k], cpp.records[k]) << what << ", record " << k;
  EXPECT_EQ(c.warnings, cpp.warnings) << what;
  ASSERT_EQ(c.tracks.size(), cpp.tracks.size()) << what;
  for (size_t k = 0; k < c.tracks.size(); ++k) {
    EXPECT_EQ(c.tracks[k].kind, cpp.tracks[k].kind) << what << ", track " << k;
    EXPECT_EQ(c.tracks[k].channel, cpp.tracks[k].channel) << what << ", track " << k;
    EXPECT_EQ(c.tracks[k].converted, cpp.tracks[k].converted) << what << ", track " << k;
    EXPECT_EQ(c.tracks[k].name, cpp.tracks[k].name) << what << ", track " << k;
    EXPECT_EQ(c.tracks[k].notes, cpp.tracks[k].notes) << what << ", track " << k;
  }
  EXPECT_EQ(c.title, cpp.title) << what;
  EXPECT_EQ(c.length_ticks, cpp.length_ticks) << what;
  // Compared exactly, without a tolerance: the C interface has to hand the number over unchanged.
  EXPECT_EQ(c.length_seconds, cpp.length_seconds) << what;
  ASSERT_EQ(c.side_files.size(), cpp.side_files.size()) << what;
  for (size_t k = 0; k < c.side_files.size(); ++k) {
    EXPECT_EQ(c.side_files[k].name, cpp.side_files[k].name) << what;
    EXPECT_EQ(c.side_files[k].mdd, cpp.side_files[k].mdd) << what;
    EXPECT_EQ(c.side_files[k].found, cpp.side_files[k].found) << what;
  }
}

// Puts a space before each switch, so the text can follow a case's name directly: -j and -l3 give
// \" -j -l3\", and no switches give an empty string.
std::string describe(const std::vector<std::string>& switches) {
  std::string what;
  for (const std::string& s : switches) what += " " + s;
  return what;
}

// Each song with each set of switches: the program takes the switches, C++
// takes them through Request::switches, C through kelvo_parse_switches into
// its options. Songs that fail are among them.
TEST(CApi, SongsConvertAsInCppAndInTheProgram) {
  const std::string example = example_file("song.zmd");
  const std::string sig = example_file("song.sig");
  // Without these two checks an empty example would leave the cases below comparing refusals of an
  // empty song, which could agree without testing a conversion.
  ASSERT_FALSE(example.empty());
  ASSERT_FALSE(sig.empty());
  ZmdBuilder with_mdd;
  // The song gives the name SETUP without an ending, while the cases supply the file as SETUP.MDD.
  // The same song serves for the file being present, missing and of the wrong content.
  with_mdd.common(cat({{0x62}, text_bytes("SETUP")})).track(9, note(60, 48, 40));
  const std::string mdd_song = program_runner::as_string(with_mdd.build());
  ZmdBuilder with_fm;
  // Channel bytes count from 9 for MIDI channel 1, so 9 and 10 are channels 1 and 2, and the track
  // with 0 is the FM track.
  with_fm.track(9, note(60, 48, 40)).track(0, note(62, 48, 40)).track(10, cat({note(64, 48, 40), {0xC0, 10}}));
  const std::string fm_song = program_runner::as_string(with_fm.build());
  struct Case {
    const char* what;
    std::string zmd;
    // Each set is a separate run of the same song with the same files. An empty set is the run
    // without switches, not a case left out.
    std::vector<std::vector<std::string>> switch_sets;
    FileMap files;
  } cases[] = {
      {"example with song.sig",
       example,
       {{}, {"-j", "-l3"}, {"-u", "-s", "-b4"}, {"-i2", "-r"}, {"-r5", "-a", "-m", "-x2"}, {"-f20", "-d96", "-t4"},
        {"--lang=en", "--meta-text=utf-8"}, {"--encoding=utf-8"}},
       {{"song.sig", sig}}},
      {"example without a signature file", example, {{}, {"--lang=en"}}, {}},
      {"signature file named by -g", example, {{"-g", "other.sig"}}, {{"other.sig", sig}}},
      {"FM track and a warning", fm_song, {{}, {"-m"}, {"--lang=en"}}, {}},
      {"MDD file present", mdd_song, {{}}, {{"SETUP.MDD", "F0 41 10 F7\r\n"}}},
      {"MDD file missing", mdd_song, {{}, {"--lang=en"}}, {}},
      {"MDD file that is not exclusive", mdd_song, {{}}, {{"SETUP.MDD", "41 10 F7\r\n"}}},
      {"not a ZMD file", "not a song", {{}, {"--lang=en"}}, {}},
      {"empty file", "", {{}}, {}},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& switches : c.switch_sets) {
      const std::string what = c.what + describe(switches);
      kelvo_options options = default_c_options();
      std::vector<const char*> args;
      // The pointers refer to the strings of the case, which outlive both the parse and the
      // conversion.
      for (const std::string& s : switches) args.push_back(s.c_str());
      // Has to outlive the conversion below: with -g, options.signature_file points into this
      // result. Freeing it straight after the parse would leave the conversion with a dangling
      // name.
      Held parsed(kelvo_parse_switches(args.data(), args.size(), &options));
      ASSERT_EQ(kelvo_result_stopped(parsed.r), 0) << what;

      Outcome program = run_program(c.zmd, switches, c.files);
      // The C++ side gets default options and the raw switches, so its own parse is part of what
      // is compared with the C options filled above.
      kelvo::Result cpp = run_cpp(c.zmd, {}, c.files, switches);
      Held converted(run_c(c.zmd, options, c.files));
      kelvo::Result from_c = as_cpp(converted.r);
      // The program is the yardstick for both libraries. It gives no records, so those are
      // compared between C and C++ alone in the last step.
      EXPECT_EQ(outcome_of(cpp), program) << what;
      EXPECT_EQ(outcome_of(from_c), program) << what;
      expect_same_records(from_c, cpp, what);
    }
  }
}

// A field out of range is refused as in C++, naming the field; the program
// refuses the switch that sets it with the same status.
TEST(CApi, FieldsOutOfRangeAreRefusedAsInCpp) {
  const std::string example = example_file("song.zmd");
  struct Case {
    const char* field;
    // A plain function pointer is enough because the lambdas capture nothing. Two of the cases set
    // a second field as well: release_gate goes with cutting gates and init_interval with
    // embed_init, so the number is set together with the mode that uses it.
    void (*set_c)(kelvo_options&);
    void (*set_cpp)(kelvo::Options&);
    const char* the_switch;
  } cases[] = {
      {"fade_speed", [](kelvo_options& o) { o.fade_speed = 300; }, [](kelvo::Options& o) { o.fade_speed = 300; },
       "-f300"},
      {"loop_count", [](kelvo_options& o) { o.loop_count = -1; }, [](kelvo::Options& o) { o.loop_count = -1; },
       "-l-1"},
      {"release_gate",
       [](kelvo_options& o) { o.release = KELVO_RELEASE_CUT_GATES, o.release_gate = 200; },
       [](kelvo::Options& o) { o.release = kelvo::ReleaseMode::kCutGates, o.release_gate = 200; }, "-r200"},
      {"init_interval", [](kelvo_options& o) { o.embed_init = 1, o.init_interval = 128; },
       [](kelvo::Options& o) { o.embed_init = true, o.init_interval = 128; }, "-i128"},
      {"track_buffer_kb", [](kelvo_options& o) { o.track_buffer_kb = 0; },
       [](kelvo::Options& o) { o.track_buffer_kb = 0; }, "-t0"},
  };
  for (const Case& c : cases) {
    for (int language : {KELVO_LANGUAGE_DEFAULT, KELVO_LANGUAGE_ENGLISH}) {
      kelvo_options c_options = default_c_options();
      c_options.language = language;
      c.set_c(c_options);
      kelvo::Options cpp_options;
      // For the default language the C++ option stays unset, the counterpart of
      // KELVO_LANGUAGE_DEFAULT.
      if (language == KELVO_LANGUAGE_ENGLISH) cpp_options.language = kelvo::Language::kEnglish;
      c.set_cpp(cpp_options);
      kelvo::Result cpp = run_cpp(example, cpp_options, {});
      Held converted(run_c(example, c_options, {}));
      kelvo::Result from_c = as_cpp(converted.r);
      EXPECT_EQ(from_c.status, 1) << c.field;
      EXPECT_EQ(outcome_of(from_c), outcome_of(cpp)) << c.field;
      expect_same_records(from_c, cpp, c.field);
      // The field's name has to appear in the message in either language, spelled as in the
      // struct, so a caller can tell which value to change.
      EXPECT_NE(from_c.messages.find(c.field), std::string::npos) << from_c.messages;
      std::vector<std::string> switches = {c.the_switch};
      if (language == KELVO_LANGUAGE_ENGLISH) switches.push_back("--lang=en");
      // Only the status is compared with the program here; nothing is asked of its wording.
      EXPECT_EQ(run_program(example, switches, {}).status, 1) << c.the_switch;
    }
  }
}

// Switches that give no options to convert with stop the parse as they
// stop the program, with its status and messages.
TEST(CApi, SwitchesThatStopAreReportedAsInCpp) {
  const std::vector<std::vector<std::string>> stops = {
      {"-q"}, {"-f300"}, {"-l3", "-b0"}, {"-o", "out.mid"}, {"-c"}, {"-"}, {"--bogus"}, {"--help"}, {"--version"},
      {"--encoding=utf-8", "-x200"}};
  const std::string example = example_file("song.zmd");
  for (const std::vector<std::string>& stop : stops) {
    for (bool english : {false, true}) {
      std::vector<std::string> switches = stop;
      // Goes in front so that the language is already read when the parse reaches the switch that
      // stops it.
      if (english) switches.insert(switches.begin(), "--lang=en");
      const std::string what = describe(switches);
      std::vector<const char*> args;
      for (const std::string& s : switches) args.push_back(s.c_str());
      kelvo_options options = default_c_options();
      // A value that is not the default, so the check below also catches a parse that resets the
      // options before it stops. With -l3 and then -b0, loop_count must still be 5 and not 3: the
      // good switch before the bad one must leave no trace.
      options.loop_count = 5;
      const kelvo_options before = options;
      Held parsed(kelvo_parse_switches(args.data(), args.size(), &options));
      kelvo::ParsedSwitches cpp = kelvo::parse_switches(switches);
      // An assertion and not an expectation, because the lines below read through cpp.stop.
      ASSERT_TRUE(cpp.stop) << what;
      EXPECT_EQ(kelvo_result_stopped(parsed.r), 1) << what;
      EXPECT_EQ(kelvo_result_status(parsed.r), cpp.stop->status) << what;
      EXPECT_EQ(kelvo_result_argument(parsed.r), cpp.stop->argument) << what;
      EXPECT_EQ(fields_of(options), fields_of(before)) << what;
      kelvo::Result from_c = as_cpp(parsed.r);
      // A stopped parse reports through its records alone; the joined message text stays empty,
      // with no banner in it.
      EXPECT_TRUE(from_c.messages.empty()) << what;
      EXPECT_EQ(from_c.records, cpp.stop->messages) << what;
      // The program stops with the same status and says the same (in
      // English, where UTF-8 and its stream's bytes agree): a refusal after
      // its banner, an answer on standard output. -o, -c and "-" are its own.
      if (stop[0] == "-o" || stop[0] == "-c" || stop[0] == "-") continue;
      Sandbox box;
      box.put("song.zmd", example);
      std::vector<std::string> command = {"song.zmd"};
      command.insert(command.end(), switches.begin(), switches.end());
      program_runner::RunResult program = box.run(command);
      EXPECT_EQ(program.status, cpp.stop->status) << what;
      if (!english) continue;
      std::string said;
      for (const kelvo::Message& m : from_c.records) said += m.text;
      EXPECT_FALSE(said.empty()) << what;
      // Status 0 is an answer such as --help or --version. It is compared with standard output and
      // without the banner; a refusal is compared with standard error, where the banner comes
      // first.
      if (program.status == 0) {
        EXPECT_EQ(program.out, said) << what;
      } else {
        EXPECT_EQ(program.err, kelvo::internal::msg::kBanner + said) << what;
      }
    }
  }
}

// Every switch comes back as its field, and the defaults are C++'s.
TEST(CApi, SwitchesBecomeTheFieldsOfCpp) {
  kelvo_options defaults = default_c_options();
  // No switches at all, given as a null list with count 0, must be accepted and leave the options
  // as kelvo_options_init set them.
  Held none(kelvo_parse_switches(nullptr, 0, &defaults));
  ASSERT_EQ(kelvo_result_stopped(none.r), 0);
  // The second set gives values to many fields at once, with -g taking the argument after it. The
  // third has -r and -i without a number, which the second gives as -r5 and -i2, and other values
  // for language and encoding.
  const std::vector<std::vector<std::string>> sets = {
      {},
      {"-l3", "-j", "-r5", "-i2", "-g", "x.zmd", "--lang=en", "--encoding=utf-8", "--meta-text=utf-8", "-s", "-m",
       "-t32", "-u", "-a", "-b4", "-x3", "-f20", "-d96"},
      {"-r", "-i", "--lang=ja", "--encoding=cp932"},
  };
  for (const std::vector<std::string>& switches : sets) {
    const std::string what = describe(switches);
    std::vector<const char*> args;
    for (const std::string& s : switches) args.push_back(s.c_str());
    kelvo_options c = default_c_options();
    Held parsed(kelvo_parse_switches(args.data(), args.size(), &c));
    ASSERT_EQ(kelvo_result_stopped(parsed.r), 0) << what;
    EXPECT_EQ(kelvo_result_status(parsed.r), 0) << what;
    kelvo::ParsedSwitches cpp = kelvo::parse_switches(switches);
    ASSERT_FALSE(cpp.stop) << what;
    const kelvo::Options& t = cpp.options;
    EXPECT_EQ(c.loop_count, t.loop_count) << what;
    EXPECT_EQ(c.fade_speed, t.fade_speed) << what;
    EXPECT_EQ(c.fade_delay, t.fade_delay) << what;
    EXPECT_EQ(c.bend_interval, t.bend_interval) << what;
    EXPECT_EQ(c.exclusive_wait, t.exclusive_wait) << what;
    EXPECT_EQ(c.round_tempo != 0, t.round_tempo) << what;
    EXPECT_EQ(c.timer_a != 0, t.timer_a) << what;
    EXPECT_EQ(c.fit_loops != 0, t.fit_loops) << what;
    // The release modes have the same numbers in C and C++, unlike the language, encoding and text
    // settings below.
    EXPECT_EQ(c.release, static_cast<int>(t.release)) << what;
    EXPECT_EQ(c.release_gate, t.release_gate) << what;
    EXPECT_EQ(c.embed_init != 0, t.embed_init) << what;
    EXPECT_EQ(c.init_interval, t.init_interval) << what;
    EXPECT_EQ(c.fm_tracks != 0, t.fm_tracks) << what;
    EXPECT_EQ(c.running_status != 0, t.running_status) << what;
    EXPECT_EQ(c.track_buffer_kb, t.track_buffer_kb) << what;
    EXPECT_EQ(c.signature_file ? c.signature_file : "", t.signature_file) << what;
    // The C constants lie one above the C++ enumerators, which leaves room for a value meaning not
    // set: the enumerator 0 is 1 in C. The encoding follows the same rule, and meta_text has the
    // same shift although its C++ field is not optional.
    EXPECT_EQ(c.language, t.language ? 1 + static_cast<int>(*t.language) : KELVO_LANGUAGE_DEFAULT) << what;
    EXPECT_EQ(c.encoding, t.encoding ? 1 + static_cast<int>(*t.encoding) : KELVO_ENCODING_DEFAULT) << what;
    EXPECT_EQ(c.meta_text, 1 + static_cast<int>(t.meta_text)) << what;
    // Parsed again from there, the options stay as they are.
    kelvo_options again = c;
    Held unchanged(kelvo_parse_switches(nullptr, 0, &again));
    EXPECT_EQ(fields_of(again), fields_of(c)) << what;
    if (switches.empty()) {
      EXPECT_EQ(fields_of(c), fields_of(defaults));
    }
  }

  // The name -g gives lives in the parse's result, and the conversion reads
  // the file by it.
  const char* g[] = {"-g", "mine.sig"};
  kelvo_options options = default_c_options();
  Held parsed(kelvo_parse_switches(g, 2, &options));
  ASSERT_STREQ(options.signature_file, "mine.sig");
  FileMap files = {{"mine.sig", example_file("song.sig")}};
  Held converted(run_c(example_file("song.zmd"), options, files));
  EXPECT_EQ(kelvo_result_status(converted.r), 0);
  size_t count = 0;
  const kelvo_side_file* side = kelvo_result_side_files(converted.r, &count);
  // Exactly one side file: the name from -g replaces the usual signature file and is not looked up
  // in addition to it.
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(side[0].name, "mine.sig");
  EXPECT_EQ(side[0].found, 1);
}

// An argument over 64 characters is a warning of the parse, in UTF-8.
TEST(CApi, WarningsOfTheSwitchesAreTheirs) {
  // The argument has 2 + 70 + 1 = 73 characters, so it is over the limit, yet its number is still
  // a valid 3. That makes it a warning and not a stop.
  const std::string long_one = "-l" + std::string(70, '0') + "3";
  const std::vector<std::string> switches = {"--lang=en", long_one};
  const char* args[] = {switches[0].c_str(), switches[1].c_str()};
  kelvo_options options = default_c_options();
  Held parsed(kelvo_parse_switches(args, 2, &options));
  kelvo::ParsedSwitches cpp = kelvo::parse_switches(switches);
  ASSERT_FALSE(cpp.stop);
  ASSERT_EQ(kelvo_result_stopped(parsed.r), 0);
  ASSERT_FALSE(cpp.warnings.empty());
  kelvo::Result from_c = as_cpp(parsed.r);
  EXPECT_EQ(from_c.records, cpp.warnings);
  ASSERT_EQ(from_c.warnings.size(), cpp.warnings.size());
  // The warning list holds the bare text, while the record may have more around it, such as line
  // breaks. So the test looks for the one inside the other and then checks that no line break is
  // left at either end.
  EXPECT_NE(cpp.warnings[0].text.find(from_c.warnings[0]), std::string::npos);
  EXPECT_NE(from_c.warnings[0].front(), '\n');
  EXPECT_NE(from_c.warnings[0].back(), '\n');
}

// What the C reader answers stands for what the C++ reader does: no file,
// a file that cannot be read, memory running out, a file found under
// another name.
TEST(CApi, ReaderAnswersAsInCpp) {
  ZmdBuilder b;
  // The song names an MDD file, so the conversion has to call the reader; without that the answers
  // below would not be put to use.
  b.common(cat({{0x62}, text_bytes("SETUP")})).track(9, note(60, 48, 40));
  const std::string song = program_runner::as_string(b.build());
  const kelvo::Bytes song_bytes = bytes_of(song);
  const std::string mdd = "F0 41 10 F7\r\n";
  struct Case {
    const char* what;
    kelvo_reader c_reader;
    kelvo::FileReader cpp_reader;
    // The status expected of the conversion, or -1 where none is fixed and only agreement with C++
    // is checked.
    int status;
  } cases[] = {
      {"missing", [](void*, const char*, kelvo_file*) { return int{KELVO_READ_MISSING}; },
       [](const std::string&) -> std::optional<kelvo::Bytes> { return std::nullopt; }, 1},
      {"unreadable", [](void*, const char*, kelvo_file*) { return int{KELVO_READ_FAILED}; },
       [](const std::string&) -> std::optional<kelvo::Bytes> { throw std::runtime_error("no"); }, 1},
      {"another answer", [](void*, const char*, kelvo_file*) { return 99; },
       [](const std::string&) -> std::optional<kelvo::Bytes> { throw std::runtime_error("no"); }, 1},
      {"out of memory", [](void*, const char*, kelvo_file*) { return int{KELVO_READ_NO_MEMORY}; },
       [](const std::string&) -> std::optional<kelvo::Bytes> { throw std::bad_alloc(); }, 10},
      {"found, nothing given", [](void*, const char*, kelvo_file*) { return int{KELVO_READ_FOUND}; },
       [](const std::string&) -> std::optional<kelvo::Bytes> { return kelvo::Bytes{}; }, -1},
      {"found under another name",
       [](void* data, const char*, kelvo_file* file) {
         // The data is the address of mdd, which the loop below passes to each C reader; the other
         // readers ignore it.
         const std::string& bytes = *static_cast<const std::string*>(data);
         kelvo_file_give(file, "garbage", 7, "other.mdd");  // the later one counts
         // The second call replaces both the bytes and the name of the first. If the first were
         // kept, the file would hold \"garbage\" and be reported as other.mdd, and the comparison
         // with C++ would fail.
         return kelvo_file_give(file, bytes.data(), bytes.size(), "setup.mdd");
       },
       [&mdd](const std::string&) -> std::optional<kelvo::FoundFile> {
         return kelvo::FoundFile(bytes_of(mdd), "setup.mdd");
       },
       0},
  };
  for (const Case& c : cases) {
    kelvo::Request request;
    request.zmd = song_bytes;
    request.read_file = c.cpp_reader;
    kelvo::Result cpp = kelvo::convert(request);
    kelvo_options options = default_c_options();
    Held converted(kelvo_convert(song.data(), song.size(), "song.zmd", &options, c.c_reader,
                                 const_cast<std::string*>(&mdd)));
    kelvo::Result from_c = as_cpp(converted.r);
    if (c.status >= 0) {
      EXPECT_EQ(from_c.status, c.status) << c.what;
    }
    EXPECT_EQ(outcome_of(from_c), outcome_of(cpp)) << c.what;
    expect_same_records(from_c, cpp, c.what);
  }

  // Without a reader there are no files; without options the defaults hold.
  Held bare(kelvo_convert(song.data(), song.size(), nullptr, nullptr, nullptr, nullptr));
  // This request sets neither options nor a reader, the C++ form of the null pointers passed
  // above.
  kelvo::Request request;
  request.zmd = song_bytes;
  EXPECT_EQ(outcome_of(as_cpp(bare.r)), outcome_of(kelvo::convert(request)));
}

// An enumeration's field with a value none of its constants has counts as
// its default, and any flag but 0 is set.
TEST(CApi, UnknownValuesOfEnumerationsAreTheirDefaults) {
  const std::string example = example_file("song.zmd");
  FileMap files = {{"song.sig", example_file("song.sig")}};
  kelvo_options odd = default_c_options();
  // Values past the known constants for three of the fields and one below them for the encoding,
  // so both ends of the range are covered.
  odd.release = 7;
  odd.release_gate = 0;  // counts only for cutting gates
  odd.language = 9;
  odd.encoding = -1;
  odd.meta_text = 5;
  odd.fit_loops = -3;
  kelvo_options plain = default_c_options();
  // The odd options ask for -3 here and the plain ones for 1. Equal results show that a flag is
  // tested against 0 and not against 1; the program's counterpart is -j.
  plain.fit_loops = 1;
  Held from_odd(run_c(example, odd, files));
  Held from_plain(run_c(example, plain, files));
  EXPECT_EQ(kelvo_result_status(from_odd.r), 0);
  EXPECT_EQ(outcome_of(as_cpp(from_odd.r)), outcome_of(as_cpp(from_plain.r)));
  EXPECT_EQ(outcome_of(as_cpp(from_odd.r)), run_program(example, {"-j"}, files));
}

// A null result is one that ran out of memory; the statuses have names.
TEST(CApi, NullResultAndStatusNames) {
  // Starts at a value that is not 0, so the check after the call proves that the size was written
  // and not left alone.
  size_t size = 99;
  EXPECT_EQ(kelvo_result_status(nullptr), KELVO_NO_MEMORY);
  // Counts as stopped, so a caller who checks only this after a parse does not go on with options
  // that were not filled.
  EXPECT_EQ(kelvo_result_stopped(nullptr), 1);
  EXPECT_EQ(kelvo_result_midi(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // A null size pointer is accepted as well. Texts of a null result are empty strings and can be
  // printed at once, while its lists are null pointers.
  EXPECT_STREQ(kelvo_result_messages(nullptr, nullptr), "");
  EXPECT_EQ(kelvo_result_records(nullptr, &size), nullptr);
  EXPECT_EQ(kelvo_result_warnings(nullptr, nullptr), nullptr);
  EXPECT_EQ(kelvo_result_tracks(nullptr, nullptr), nullptr);
  EXPECT_EQ(kelvo_result_side_files(nullptr, nullptr), nullptr);
  EXPECT_STREQ(kelvo_result_title(nullptr), "");
  EXPECT_STREQ(kelvo_result_argument(nullptr), "");
  EXPECT_EQ(kelvo_result_length_ticks(nullptr), 0u);
  kelvo_result_free(nullptr);

  EXPECT_STREQ(kelvo_status_name(KELVO_OK), "complete");
  EXPECT_STREQ(kelvo_status_name(KELVO_NO_MEMORY), "out of memory");
  EXPECT_STREQ(kelvo_status_name(7), "unknown status");
  // The exact wording of these is left open; they must only differ from the name given to a number
  // that is no status.
  for (int status : {KELVO_FAILED, KELVO_READ_ERROR, KELVO_NO_DESTINATION, KELVO_BOOKKEEPING})
    EXPECT_STRNE(kelvo_status_name(status), "unknown status") << status;
  // Made a string first, so the text is compared and not the address of the C string.
  EXPECT_EQ(std::string(kelvo_version()), kelvo::version());
}

}  // namespace
