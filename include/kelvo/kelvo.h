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
// do the same. It is called from the thread that called convert, whenever
// the conversion needs a file. An exception it throws counts as a file that
// cannot be read (std::bad_alloc as running out of memory); it does not
// leave convert.
using FileReader = std::function<std::optional<Bytes>(const std::string& name)>;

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
};

// Converts one song. Never throws; running out of memory gives status 10.
// A long song's MIDI is built in a range of address space the call
// reserves for itself (768 MiB, of which only what is written takes
// memory) and hands back before it returns; not when the process has a
// bound on address space (RLIMIT_AS).
Result convert(const Request& request);

// The converter's version, "1.61".
std::string_view version();

}  // namespace kelvo
