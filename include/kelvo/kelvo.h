// kelvo: converts ZMD songs (compiled Z-MUSIC V2 data of the Sharp X68000)
// into Standard MIDI Files (format 1), in memory.
//
// One call converts one song, from bytes to bytes: the ZMD file, the
// options, and a reader for the files the song refers to go in; the exit
// status, the MIDI file, the messages as records and as the program's byte
// stream, and the song's facts come out. The result is byte for byte what
// the kelvo program gives for the same song, switches and files.
//
//   kelvo::Request request;
//   request.zmd = song_bytes;
//   request.name = "song.zmd";
//   request.options.loop_count = 3;
//   request.options.fit_loops = true;
//   kelvo::Result result = kelvo::convert(request);
//   if (result.status == 0) save(result.midi);
//
// Options are best given as the typed record. A caller that holds switch
// strings as typed on the command line may give them in Request::switches
// instead ({"-l3", "-j"}), or turn them into Options with parse_switches.
//
// Thread safety: every call has its own conversion state, so calls may run
// on several threads at once. A call never touches the filesystem, the
// process's standard streams or its exit status; it reads the files the song
// refers to only through Request::read_file.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo {

using Bytes = std::vector<std::uint8_t>;

// Returns a file the song refers to (its signature file, MDD files) by the
// name the converter formed, or std::nullopt when there is none. The name is
// formed exactly as the program forms it: the signature file from
// Request::name (or the -g name) with its extension replaced by ".sig", an
// MDD file as the song names it with ".MDD" (and, when that gives nothing
// and Request::name has a directory part, the same name in that directory).
// Where the program would find a file in another ASCII case, the reader may
// do the same, and then gives the name it found, which the messages quote
// as the program's do. It is called from the thread that called convert,
// whenever the conversion needs a file. An exception it throws counts as a
// file that cannot be read (std::bad_alloc as running out of memory); it
// does not leave convert.
//
// A reader may return the bytes alone (std::optional<Bytes>), which stand
// for a file found by the name asked for.
struct FoundFile {
  FoundFile(Bytes file_bytes) : bytes(std::move(file_bytes)) {}
  FoundFile(Bytes file_bytes, std::string found_name)
      : bytes(std::move(file_bytes)), name(std::move(found_name)) {}
  Bytes bytes;
  // The name the file was found by; empty: the name asked for.
  std::string name;
};
using FileReader = std::function<std::optional<FoundFile>(const std::string& name)>;

enum class Language { kJapanese, kEnglish };
enum class Encoding { kCp932, kUtf8 };

// -R: what the song's @R commands do.
enum class ReleaseMode {
  kOff,           // @R is not followed
  kOmitKeyOffs,   // -R: the key-offs @R asks to omit are left out
  kCutGates,      // -Rn: where @R is set, longer gates are cut to release_gate
};

// Every setting of a conversion, one field for each of the program's
// switches, with the program's defaults. A field outside its range is
// refused as the switch that sets it is (status 1), the message naming the
// field ("loop_count") where the program names the switch.
struct Options {
  // -L: how often a [do]...[loop] body is played, 0 to 2147483647 (0 plays
  // it once, as 1 does, and marks the loop's start and end with the
  // sequencer-specific events FF 7F 02 58 00 and FF 7F 02 58 01).
  int loop_count = 2;
  // -F: speed of the fade-out after the loop, 0 to 127; 0: no fade-out.
  int fade_speed = 10;
  // -D: clocks before that fade-out starts, 0 to 2147483647.
  int fade_delay = 0;
  // -B: clocks between generated pitch-bend, volume and controller changes,
  // 1 to 127.
  int bend_interval = 1;
  // -X: clocks of wait before each exclusive message of the song's set-up
  // section, 0 to 127.
  int exclusive_wait = 0;
  // -U: tempo values are rounded instead of truncated.
  bool round_tempo = false;
  // -A: the song uses TIMER-A tempo values.
  bool timer_a = false;
  // -J: every track's loop count is fitted to the longest track, so that
  // all loops end together.
  bool fit_loops = false;
  // -R and -Rn; release_gate (0 to 127, 0 as -R0: off) counts only for
  // kCutGates.
  ReleaseMode release = ReleaseMode::kOff;
  int release_gate = 1;
  // -I and -In: the initialisation commands the driver sends are embedded,
  // their events init_interval (0 to 127) clocks apart; init_interval
  // counts only when embed_init is set.
  bool embed_init = false;
  int init_interval = 0;
  // -M: FM and ADPCM tracks are converted too (without it they are skipped
  // and their MIDI tracks stay empty).
  bool fm_tracks = false;
  // -S clears it: every event is written with its status byte.
  bool running_status = true;
  // -T: KiB of each fresh track buffer, 1 to 262144. Buffers grow by
  // themselves; values above about 393216 / (tracks + 1) run out of the
  // conversion's memory bound.
  int track_buffer_kb = 16;
  // -g: the signature file; its extension becomes ".sig". Empty: the
  // source name with ".sig".
  std::string signature_file;
  // --lang and --encoding: the language and encoding of the messages'
  // byte stream (Result::messages). Unset: Japanese in code page 932.
  std::optional<Language> language;
  std::optional<Encoding> encoding;
  // --meta-text: the encoding of the song's texts in the MIDI file.
  Encoding meta_text = Encoding::kCp932;

  bool operator==(const Options&) const = default;
};

// What a message is.
enum class MessageKind {
  kProgress,  // what the conversion is doing ("MIDI ch 01 converting...")
  kWarning,   // the song converts, perhaps not as meant
  kError,     // the conversion stops
  kNote,      // any other text: the commands the converter passed over, usage
};

// One message, as one piece of the message stream.
struct Message {
  MessageKind kind = MessageKind::kNote;
  // In UTF-8 whatever Options::encoding chose, in the chosen language,
  // with the line feeds around it as the stream has them.
  std::string text;
  // Where its bytes stand in Result::messages (in the stream's own
  // encoding); 0 and 0 for the messages of parse_switches.
  std::size_t offset = 0;
  std::size_t size = 0;

  bool operator==(const Message&) const = default;
};

// Switches that end the run before a conversion: a refusal (status 1) or
// an answer (--help and --version, status 0).
struct SwitchStop {
  // The argument refused or answered, as given.
  std::string argument;
  // The exit status the program gives.
  int status = 1;
  // What the program writes for it to the message stream, as records. The
  // usage text the program writes to standard output after a refusal is
  // not among them; the text of --help or --version is.
  std::vector<Message> messages;
};

struct ParsedSwitches {
  Options options;
  // Set when the switches do not give options to convert with.
  std::optional<SwitchStop> stop;
  // Warnings the switches gave (an argument over 64 characters, a second
  // source name), as the program writes them.
  std::vector<Message> warnings;
};

// Turns switches as typed on the command line, one argument an element,
// into Options, starting from `start`, by the program's own parser: the
// same letters, numbers, ranges, long options and refusals. Switches that
// name a destination, the message stream or the standard streams (-o, -e,
// -c, and "-" alone) are refused with status 1: a conversion in memory has
// none. Never throws but std::bad_alloc.
ParsedSwitches parse_switches(std::span<const std::string> args, const Options& start = {});

struct Request {
  // The whole ZMD file. It must stay valid until convert returns.
  std::span<const std::uint8_t> zmd;
  // The source name, as the program's first argument: the default
  // signature-file name is formed from it, and messages quote it. A name
  // beginning with "-" stays a name, as behind "--" on the command line
  // (where, like standard input, it then wants a destination: status 11).
  std::string name = "song.zmd";
  // The settings of the conversion.
  Options options;
  // Switches as typed on the command line, one argument an element:
  // {"-l3", "-j"}, {"-g", "my.sig"}. Switches that name a destination, the
  // message stream or the standard streams (-o, -e, -c, and "-" as the
  // source) are refused with status 1. The usage text the program writes
  // to standard output (-h, a bad switch) is not part of the result. The
  // long options work as on the command line: --lang and --encoding choose
  // the messages' language and encoding (by default Japanese in code page
  // 932), --meta-text=utf-8 writes the song's texts in the MIDI file in
  // UTF-8. --help and --version, which have no standard output here, give
  // status 0, no MIDI file, and the text of --help or "kelvo 1.61\n" as
  // the messages. When not empty, they are parsed by parse_switches starting
  // from `options`, and the conversion takes what they give; the typed
  // `options` alone are preferred.
  std::vector<std::string> switches;
  // Empty: no signature file and no MDD files exist.
  FileReader read_file;
  // When set, the conversion reads the flag every few milliseconds of its
  // work (tracks, set-up section, song passes) and, once it is true, stops
  // with status 13 and no MIDI file. It must outlive the call.
  const std::atomic<bool>* cancel = nullptr;
};

// The kind of channel a ZMD track was written for.
enum class TrackKind { kMidi, kFm, kAdpcm };

// One track of the ZMD file, as the conversion took it. The kind and the
// channel are those the program's progress line names ("MIDI ch 03"): MIDI
// 1 to 16, FM 1 to 8, ADPCM 1 (converted with -M as FM 9) and up.
struct TrackSource {
  TrackKind kind = TrackKind::kMidi;
  int channel = 1;
  // False for an FM or ADPCM track without -M: its MIDI track is empty
  // but for its End of Track.
  bool converted = true;
  // Of a complete conversion: the track's name in UTF-8 (from the
  // signature file; empty when it has none) and its note-ons.
  std::string name;
  int notes = 0;
};

// A file the song asked for beside it.
struct SideFile {
  // As found (which may differ in letter case), or, for a missing file, as
  // last looked for.
  std::string name;
  bool mdd = false;    // an MDD file, else the signature file
  bool found = false;  // false: there was none by that name
};

struct Result {
  // The exit status the program gives for the same input: 0 for a complete
  // conversion, 1 for a song or switch that cannot be converted, 10 when
  // memory ran out (the others as the program's manual lists them).
  int status = 0;
  // The Standard MIDI File; empty unless status is 0.
  Bytes midi;
  // Everything written to the message stream: progress, warnings and
  // errors, in Japanese in code page 932 (Shift_JIS), as the program writes
  // them into a pipe where the locale promises only ASCII (none, C, POSIX),
  // unless the options chose another language or encoding.
  std::string messages;
  // The ZMD tracks in the order of the file's track table, as far as the
  // conversion got: ZMD track k is chunk k + 1 of the MIDI file (chunk 0 is
  // the conductor track).
  std::vector<TrackSource> tracks;
  // The warnings among the messages, each as it stands there (in the same
  // language and encoding) without the line feeds around it. The song
  // converted with warnings when this is not empty, in either language.
  std::vector<std::string> warnings;
  // The messages as records, in the order of the stream. The first record
  // of kind kError of a failed conversion is the message that stopped it.
  std::vector<Message> records;
  // Of a complete conversion, what a player plays: the title in UTF-8
  // (decoded from code page 932, or as written with --meta-text=utf-8;
  // bytes that do not decode become U+FFFD), the length up to the last
  // event of any track in ticks and in seconds.
  std::string title;
  std::uint64_t length_ticks = 0;
  double length_seconds = 0;
  // The signature file and the MDD files the conversion looked for, in the
  // order it did, each once.
  std::vector<SideFile> side_files;
};

// Converts one song. Never throws; running out of memory gives status 10.
// A long song's MIDI is built in a range of address space the call
// reserves for itself (768 MiB, of which only what is written takes
// memory) and hands back before it returns; not when the process has a
// bound on address space (RLIMIT_AS).
Result convert(const Request& request);

// One MIDI track (chunk) of a Standard MIDI File.
struct TrackFacts {
  // The text of the chunk's first track-name event (FF 03), as its bytes
  // stand in the file (code page 932 from kelvo, unless --meta-text=utf-8);
  // empty when there is none.
  std::string name;
  // Bit c is set when channel events for MIDI channel c + 1 occur.
  std::uint16_t channels = 0;
  // Note-on events with a velocity above 0.
  int notes = 0;
  // Time of the chunk's last event (its End of Track), in ticks.
  std::uint64_t end_ticks = 0;
};

// What a Standard MIDI File holds, as a player plays it.
struct SongFacts {
  // False when the bytes are not a whole Standard MIDI File (a header, then
  // chunks that fit the bytes, each track's events read to their ends); the
  // fields then hold what was read before the fault.
  bool complete = false;
  // The header's division: ticks per quarter note, or, with the top bit
  // set, SMPTE frames and ticks per frame.
  std::uint16_t division = 0;
  // The name of the first track (for kelvo's files, the conductor track and
  // so the song's title), bytes as in the file.
  std::string title;
  // One entry per MTrk chunk, in file order (chunks of other types are
  // passed over).
  std::vector<TrackFacts> tracks;
  // The time of the last event of any track, in ticks and in seconds: the
  // ticks up to it run at the tempo map's tempi (tempo events of every
  // track; 120 beats a minute before the first), or at the SMPTE rate.
  std::uint64_t length_ticks = 0;
  double length_seconds = 0;
};

// Reads a MIDI file back: for kelvo's Result::midi, the title, each track's
// name, channels and notes, and the length a player plays. Any bytes may be
// given; every read is bounded by them. Never throws but std::bad_alloc.
SongFacts describe(std::span<const std::uint8_t> midi);

// The converter's version, "1.61".
std::string_view version();

}  // namespace kelvo
