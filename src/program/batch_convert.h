// One song of a run over many: read, converted through kelvo::convert with
// a reader for the song's own directory, described, and written.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "kelvo/kelvo.h"
#include "program/batch_songs.h"
#include "program/out_folders.h"

namespace kelvo::internal {

class PosixHost;

// What every song is converted with.
struct SongSettings {
  kelvo::Options options;  // for kelvo::convert
  MessageStyle style;      // of the messages the options ask for
  bool write = true;                  // false for --info: nothing is written
  bool keep_messages = false;         // the record keeps every message
  bool describe = false;              // the record holds the MIDI file's facts
  // The folders the MIDI files go into, shared by every song.
  OutFolders* folders = nullptr;
  // Cancels the songs running when it turns true (may be null).
  const std::atomic<bool>* cancel = nullptr;
  // Reads the files; only its reading is used, from any thread.
  PosixHost* files = nullptr;
};

enum class SongResult { kConverted, kWarnings, kFailed, kCancelled };

// A file the song asked for beside it: its signature file or an MDD file.
struct SideFile {
  std::string path;  // as opened, or as looked for when missing
  bool mdd = false;  // an MDD file, else the signature file
  bool found = false;
};

struct SongRecord {
  std::string source;
  std::string destination;  // empty when nothing was to be written
  int status = 0;           // the single-song program's exit status
  int warnings = 0;
  // The first error line of a failed song, else the first warning line:
  // as the messages' bytes have it, and in UTF-8.
  std::string first_line;
  std::string first_message;
  // The song's messages, in the settings' style; whole when the settings
  // keep them, else empty.
  std::string messages;
  // The conversion's facts: its tracks with their names and notes, the
  // title (UTF-8) and the length.
  std::vector<kelvo::TrackSource> tracks;
  std::string title;
  std::uint64_t length_ticks = 0;
  double length_seconds = 0;
  // The MIDI file as read back, for what only its bytes tell: the MIDI
  // channels each chunk uses, and the texts as the file holds them.
  kelvo::SongFacts facts;
  std::vector<SideFile> side_files;
  std::uint64_t midi_bytes = 0;  // written (or, for --info, converted)
  double seconds = 0;            // the time the song took

  SongResult result() const {
    if (status == 13) return SongResult::kCancelled;
    if (status != 0) return SongResult::kFailed;
    return warnings > 0 ? SongResult::kWarnings : SongResult::kConverted;
  }
};

// Converts the entry as the single-song program converts it when run in
// the song's directory: the same MIDI bytes, messages (the song named by
// its source path) and exit status. The destination is written atomically,
// its directories made as needed; a song that fails writes nothing.
// Throws std::bad_alloc only.
SongRecord convert_song(const SongEntry& entry, const SongSettings& settings);

// The name the song asks for (its signature file, an MDD file), as found
// from the song's directory `dir` ("a/b/", or "" for the current one): a
// name already in that directory and an absolute name stay as they are,
// any other relative name is taken in that directory.
std::string in_song_directory(const std::string& dir, const std::string& name);

// The reader of a song in the directory `dir` (as for in_song_directory):
// the signature file and the MDD files the conversion asks for, read from
// that directory as the program run there reads them, each named as found.
// A file that exists but cannot be read whole counts as unreadable. Reads
// only files, so it may run on any thread.
std::optional<kelvo::FoundFile> read_beside_song(const std::string& dir, const std::string& name);

}  // namespace kelvo::internal
