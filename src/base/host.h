// The outside world of one conversion. Everything a conversion reads or
// writes besides its own memory goes through the host it is given: the
// source and the files the song names, standard input and output, the
// message stream and the destination. The program supplies a host over the
// POSIX file system and streams; kelvo::convert supplies one over memory.
// The run order decides what to read and write and what a failure means;
// the host only moves bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/messages.h"

namespace kelvo::internal {

// What a file is read for. A source may be a pipe or a device, and a
// directory by its name counts as no file (its name with the extension is
// tried next). A signature file may be any readable file. An MDD file must
// be a regular file.
enum class FileUse { kSource, kSignature, kMdd };

enum class ReadStatus {
  kRead,      // bytes holds the whole file
  kMissing,   // no file by that name (in any ASCII case) could be opened
  kTooLarge,  // the file holds more than the limit
  kFailed,    // opened, but not read whole (or not a kind of file the use allows)
};

struct FileContents {
  ReadStatus status = ReadStatus::kMissing;
  // The name actually opened, which may differ from the name asked for in
  // ASCII case; set for every status but kMissing (standard input has no
  // name and leaves it empty).
  std::string opened;
  std::vector<uint8_t> bytes;
};

enum class WriteStatus { kWritten, kOpenFailed, kWriteFailed };

// How a ZMD track's channel was taken: its kind, its number as the progress
// line shows it, and whether the track is converted (FM and ADPCM tracks
// only with -M, the further ADPCM channels never).
enum class ChannelKind : uint8_t { kMidi, kFm, kAdpcm };
struct TrackClass {
  ChannelKind kind = ChannelKind::kMidi;
  int32_t number = 1;
  bool converted = true;
};

// Bytes written in pieces (the header and the chunks of a MIDI file).
using BytePieces = std::span<const std::span<const uint8_t>>;

class Host {
 public:
  virtual ~Host() = default;

  // Reads the file `name` whole. A file that holds more than `limit` bytes
  // is kTooLarge; the host stops reading as soon as it knows.
  virtual FileContents read_file(const std::string& name, FileUse use, int64_t limit) = 0;
  // Reads standard input to its end, under the same limit.
  virtual FileContents read_standard_input(int64_t limit) = 0;
  // True when `name` is an existing file that is not a directory.
  virtual bool is_file(const std::string& name) = 0;
  // True when `name` (through any symbolic links) is an existing device or
  // pipe: a destination that is written as named, not given an extension.
  virtual bool is_device(const std::string& name) = 0;

  // Appends bytes to the message stream; they appear at once.
  virtual void write_messages(const char* bytes, size_t size) = 0;
  // Makes the file `name` (created or emptied) the message stream from now
  // on. False when it cannot be created; the stream stays as it was.
  virtual bool redirect_messages(const std::string& name) = 0;

  // Writes to standard output; false when any byte could not be written.
  virtual bool write_standard_output(BytePieces pieces) = 0;
  // Writes the finished file `name`. A failure leaves an existing file of
  // that name as it was and no partial file behind, where the host can.
  virtual WriteStatus write_destination(const std::string& name, BytePieces pieces) = 0;

  // False for a host without a file system to write or standard streams
  // (a conversion in memory): the switches that name a destination, the
  // message stream or standard input are refused then.
  virtual bool has_streams() const = 0;

  // The style the message stream asks for by itself: on a terminal, what
  // the locale says; anywhere else the byte-exact default.
  virtual MessageStyle message_style() { return MessageStyle{}; }

  // Told for each ZMD track (0-based, in table order) when its channel is
  // classified; again with the same values when -J converts it a second
  // time.
  virtual void note_track(int32_t, const TrackClass&) {}
};

// The message stream of a conversion, as the reports write to it.
struct MessageStream {
  Host& host;
  // Bytes of notes written so far, and whether the bound cut them off.
  long written = 0;
  bool cut = false;
  // How texts are written now: the host's style for the stream, with what
  // --lang and --encoding asked for put over it (update_message_style).
  MessageStyle style{};
  std::optional<Language> language{};
  std::optional<TextEncoding> encoding{};
};

}  // namespace kelvo::internal
