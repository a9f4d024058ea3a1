// kelvo: converts ZMD songs (compiled Z-MUSIC V2 data of the Sharp X68000)
// into Standard MIDI Files (format 1), in memory.
//
// One call converts one song, from bytes to bytes: the ZMD file, the
// switches as typed on kelvo's command line, and a reader for the files the
// song refers to go in; the exit status, the MIDI file and the message text
// come out. The result is byte for byte what the kelvo program gives for the
// same song, switches and files.
//
//   kelvo::Request request;
//   request.zmd = song_bytes;
//   request.name = "song.zmd";
//   request.switches = {"-l3", "-j"};
//   kelvo::Result result = kelvo::convert(request);
//   if (result.status == 0) save(result.midi);
//
// Thread safety: every call has its own conversion state, so calls may run
// on several threads at once. A call never touches the filesystem, the
// process's standard streams or its exit status; it reads the files the song
// refers to only through Request::read_file.
#pragma once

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

struct Request {
  // The whole ZMD file. It must stay valid until convert returns.
  std::span<const std::uint8_t> zmd;
  // The source name, as the program's first argument: the default
  // signature-file name is formed from it, and messages quote it. A name
  // beginning with "-" stays a name, as behind "--" on the command line
  // (where, like standard input, it then wants a destination: status 11).
  std::string name = "song.zmd";
  // Switches as typed on the command line, one argument an element:
  // {"-l3", "-j"}, {"-g", "my.sig"}. Switches that name a destination, the
  // message stream or the standard streams (-o, -e, -c, and "-" as the
  // source) are refused with status 1. The usage text the program writes
  // to standard output (-h, a bad switch) is not part of the result. The
  // long options work as on the command line: --lang and --encoding choose
  // the messages' language and encoding (by default Japanese in code page
  // 932), --meta-text=utf-8 writes the song's texts in the MIDI file in
  // UTF-8. --help and --version, which have no standard output here, give
  // status 0, no MIDI file, and the usage text or "kelvo 1.61\n" as the
  // messages.
  std::vector<std::string> switches;
  // Empty: no signature file and no MDD files exist.
  FileReader read_file;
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
};

struct Result {
  // The exit status the program gives for the same input: 0 for a complete
  // conversion, 1 for a song or switch that cannot be converted, 10 when
  // memory ran out (the others as the program's manual lists them).
  int status = 0;
  // The Standard MIDI File; empty unless status is 0.
  Bytes midi;
  // Everything written to the message stream: progress, warnings and
  // errors, in code page 932 (Shift_JIS) as the program writes them into a
  // pipe, unless the switches chose another language or encoding.
  std::string messages;
  // The ZMD tracks in the order of the file's track table, as far as the
  // conversion got: ZMD track k is chunk k + 1 of the MIDI file (chunk 0 is
  // the conductor track).
  std::vector<TrackSource> tracks;
  // The warnings among the messages, each as it stands there (in the same
  // language and encoding) without the line feeds around it. The song
  // converted with warnings when this is not empty, in either language.
  std::vector<std::string> warnings;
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
