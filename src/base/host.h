// The outside world of one conversion. Everything a conversion reads or
// writes besides its own memory goes through the host it is given: the
// source and the files the song names, standard input and output, the
// message stream and the destination. The program supplies a host over the
// POSIX file system and streams; kelvo::convert supplies one over memory.
// The run order decides what to read and write and what a failure means;
// the host only moves bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"

namespace kelvo::internal {

// What a file is read for. A source may be a pipe or a device, and a
// directory by its name counts as no file (its name with the extension is
// tried next). Signature and MDD files must be regular files: anything else
// by their names counts as no file, found without waiting for a writer.
// A song of a run over many must be a regular file too, opened without
// waiting; anything else is kNotRegular, so that no run waits on a pipe.
enum class FileUse { kSource, kSignature, kMdd, kListedSource };

// The most bytes a source, signature or MDD file may hold. The songs' home
// computer had a few megabytes of memory; a larger file is a mistake or a
// stream without end (/dev/zero), refused before it fills the memory.
inline constexpr int64_t kMaxFileBytes = int64_t{64} << 20;

enum class ReadStatus {
  kRead,      // bytes holds the whole file
  kMissing,   // no file by that name (in any ASCII case) could be opened
  kTooLarge,  // the file holds more than the limit
  kFailed,    // opened, but not read whole (or not a kind of file the use allows);
              // for a signature file also one that exists but cannot be opened
  kNotRegular,  // kListedSource: opened, but not a regular file
};

struct FileContents {
  ReadStatus status = ReadStatus::kMissing;
  // The name actually opened, which may differ from the name asked for in
  // ASCII case; set for every status but kMissing (standard input has no
  // name and leaves it empty).
  std::string opened;
  std::vector<uint8_t> bytes;
  size_t size = 0;  // bytes put in the caller's room by read_source
  // kFailed: the system's error number for why (errno), 0 when not known.
  int error = 0;
};

// The block a reader puts a source's bytes in, given by whoever converts it:
// room(n) returns one of at least n bytes that holds the bytes put there
// before (a stream asks again as it grows).
using ByteRoom = std::function<uint8_t*(size_t size)>;

// kIsLink: the destination is a symbolic link, which was not to be followed.
enum class WriteStatus { kWritten, kOpenFailed, kWriteFailed, kIsLink };

// How a ZMD track's channel was taken: its kind, its number as the progress
// line shows it, and whether the track is converted (FM and ADPCM tracks
// only with -M, the further ADPCM channels never).
enum class ChannelKind : uint8_t { kMidi, kFm, kAdpcm };
struct TrackClass {
  ChannelKind kind = ChannelKind::kMidi;
  int32_t number = 1;
  bool converted = true;
};

// The first write to the message stream that failed.
struct MessageFailure {
  std::string stream;  // the -e file's name; empty for standard error
  std::string reason;  // the system's words for the error
};

// Bytes written in pieces (the header and the chunks of a MIDI file).
using BytePieces = std::span<const std::span<const uint8_t>>;

class Host {
 public:
  virtual ~Host() = default;

  // Reads the file `name` whole. A file that holds more than `limit` bytes
  // is kTooLarge; the host stops reading as soon as it knows.
  virtual FileContents read_file(const std::string& name, FileUse use, int64_t limit) = 0;
  // Reads the source `name` ("-": standard input, to its end) as read_file
  // reads a kSource file, but straight into `room`, under the same limit;
  // `bytes` stays empty and `size` is what was read.
  virtual FileContents read_source(const std::string& name, int64_t limit, const ByteRoom& room) = 0;
  // True when `name` is an existing file that is not a directory.
  virtual bool is_file(const std::string& name) = 0;
  // True when `name` (through any symbolic links) is an existing device or
  // pipe: a destination that is written as named, not given an extension.
  virtual bool is_device(const std::string& name) = 0;
  // True when `name` (through any symbolic links) is an existing directory:
  // a destination that the file is written into.
  virtual bool is_directory(const std::string& name) = 0;

  // Appends bytes to the message stream; they appear at once.
  virtual void write_messages(const char* bytes, size_t size) = 0;
  // Makes the file `name` (created or emptied) the message stream from now
  // on. False when it cannot be created; the stream stays as it was.
  virtual bool redirect_messages(const std::string& name) = 0;
  // Set once a write to the message stream has failed: those messages are
  // lost, which the conversion reports at its end.
  virtual std::optional<MessageFailure> message_failure() const { return std::nullopt; }
  // Writes to the error stream the host began with, whatever -e made the
  // message stream since: the place to say that messages were lost.
  virtual void write_original_error(const char* bytes, size_t size) {
    (void)bytes;
    (void)size;
  }

  // Writes to standard output; false when any byte could not be written.
  virtual bool write_standard_output(BytePieces pieces) = 0;
  // True when standard output is a terminal, which MIDI data is not written to.
  virtual bool output_is_terminal() const { return false; }
  // Writes the finished file `name`. A failure leaves an existing file of
  // that name as it was and no partial file behind, where the host can.
  virtual WriteStatus write_destination(const std::string& name, BytePieces pieces) = 0;
  // The system's error number of the last write_destination that failed;
  // 0 when there is none or it is not known.
  virtual int destination_error() const { return 0; }
  // True when the existing files `a` and `b` (through any symbolic links)
  // are one and the same.
  virtual bool same_file(const std::string& a, const std::string& b) {
    (void)a;
    (void)b;
    return false;
  }

  // The flag that cancels the conversion when it turns true; null for none.
  virtual const std::atomic<bool>* cancel_flag() const { return nullptr; }

  // False for a host without a file system to write or standard streams
  // (a conversion in memory): the switches that name a destination, the
  // message stream or standard input are refused then.
  virtual bool has_streams() const = 0;

  // The style the message stream asks for by itself: what the locale says
  // for it; without a locale, the byte-exact default.
  virtual MessageStyle message_style() { return MessageStyle{}; }

  // Told for each ZMD track (0-based, in table order) when its channel is
  // classified; again with the same values when -J converts it a second
  // time.
  virtual void note_track(int32_t, const TrackClass&) {}
  // Told the text of each warning as it is written to the message stream,
  // without the line feeds around it.
  virtual void note_warning(std::string_view) {}
  // Told each file the song asked for beside it (its signature file, an
  // MDD file) once it was looked for: the name it was found by, or the last
  // name looked for when there was none.
  virtual void note_side_file(const std::string&, FileUse, bool) {}
  // True for a host that keeps every message as a record: it is then told
  // each piece just written to the message stream, with its kind, in UTF-8,
  // and the number of bytes it took there.
  virtual bool keeps_records() const { return false; }
  virtual void note_message(MessageKind, std::string_view, size_t) {}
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
