#include "program/batch_convert.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>

#include "base/cp932_utf8.h"
#include "base/file_names.h"
#include "base/host.h"
#include "driver/input.h"
#include "program/batch_text.h"
#include "program/destination.h"
#include "program/posix_host.h"

namespace kelvo::internal {

namespace {

bool ends_with(const std::string& s, const char* tail) {
  std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The first line of a message, without the line feeds before it.
std::string first_line_of(std::string_view text) {
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return std::string(text.substr(0, text.find('\n')));
}

// A failed song's line for the summary: its first error, else (a failure
// before the conversion could say why) its last message.
void read_failure(SongRecord& r, const std::vector<kelvo::Message>& records) {
  const kelvo::Message* chosen = nullptr;
  for (const kelvo::Message& m : records) {
    if (m.kind == kelvo::MessageKind::kError) {
      chosen = &m;
      break;
    }
  }
  if (!chosen && !records.empty()) chosen = &records.back();
  if (!chosen) return;
  r.first_message = first_line_of(chosen->text);
  r.first_line = first_line_of(std::string_view(r.messages).substr(chosen->offset, chosen->size));
}

// A message of the batch's own about a song: in the settings' style, and in
// UTF-8 for the report (the names in it as they are, not read as code page
// 932).
struct OwnMessage {
  std::string styled;
  std::string utf8;
};

template <typename... Args>
OwnMessage own(const SongSettings& s, const char* message, Args... args) {
  MessageStyle utf8 = s.style;
  utf8.encoding = TextEncoding::kUtf8;
  return {styled(s.style, message, args...), styled(utf8, message, args...)};
}

OwnMessage own(const SongSettings& s, const char* message) {
  return {message_in(message, s.style.language, s.style.encoding),
          message_in(message, s.style.language, TextEncoding::kUtf8)};
}

// A failure the batch itself tells, in the program's words: its message
// ends the song's messages and is its line.
void fail_with(SongRecord& r, int status, const OwnMessage& message) {
  r.status = status;
  r.messages += message.styled;
  r.first_line = first_line_of(message.styled);
  r.first_message = first_line_of(message.utf8);
}

// The song's bytes, or the single-song program's message and status.
std::optional<kelvo::Bytes> read_source(const SongEntry& entry, const SongSettings& s, SongRecord& r) {
  FileContents file = s.files->read_file(entry.source, FileUse::kListedSource, kMaxFileBytes);
  if (file.status == ReadStatus::kRead) return std::move(file.bytes);
  r.messages = msg::kBanner;
  const char* name = entry.source.c_str();
  if (file.status == ReadStatus::kNotRegular) {
    fail_with(r, 1, own(s, msg::kBatchNotRegular, name));
  } else if (file.status == ReadStatus::kMissing) {
    fail_with(r, 1, own(s, msg::kFileNotFound, name));
  } else if (file.status == ReadStatus::kTooLarge) {
    fail_with(r, 1, own(s, msg::kFileTooLarge, name));
  } else {
    fail_with(r, 4, own(s, msg::kReadError, name));
  }
  return std::nullopt;
}

OwnMessage problem_message(const SongEntry& entry, const SongSettings& s) {
  const char* source = entry.source.c_str();
  switch (entry.problem) {
    case EntryProblem::kMissing:
      return own(s, msg::kFileNotFound, source);
    case EntryProblem::kUnreadableDirectory:
      return own(s, msg::kBatchDirectoryUnreadable, source);
    case EntryProblem::kSameDestination:
      return own(s, msg::kBatchSameDestination, source, entry.destination.c_str(), entry.earlier.c_str());
    case EntryProblem::kUnusable:
      return own(s, msg::kBatchPathUnusable, source, std::strerror(entry.error));
    case EntryProblem::kNone:
      break;
  }
  return {};
}

// Writes the MIDI file; on failure the song fails as the single-song
// program's does, with its message in place of the closing line.
// A link at the destination is never followed: in a collection from
// elsewhere it could point anywhere.
void write_song(SongRecord& r, const kelvo::Bytes& midi, const SongSettings& s, const std::string& source) {
  OwnMessage failure;
  std::string dir = directory_of(r.destination);
  std::span<const uint8_t> piece(midi.data(), midi.size());
  // A folder this run made holds only the files it wrote, each destination
  // once: a destination there is created at once, without first asking
  // whether it is the source or a link, which no name there can be yet.
  bool fresh = false;
  bool entered = s.folders->enter(dir, &fresh);
  if (entered && fresh && create_new_file(r.destination, std::span(&piece, 1))) {
    s.folders->leave(dir, true);
    r.midi_bytes = midi.size();
    return;
  }
  if (same_file_of(source, r.destination)) {
    failure = own(s, msg::kDestinationIsSource, r.destination.c_str());
  } else if (!entered) {
    failure = own(s, msg::kBatchDirectoryNotMade, dir.c_str());
  }
  if (failure.styled.empty()) {
    int error = 0;
    WriteStatus written = write_destination_file(r.destination, std::span(&piece, 1),
                                                 Temporary::kUnnamedWhereSupported, Links::kRefuse, &error);
    const bool opening = written != WriteStatus::kWriteFailed;
    if (written == WriteStatus::kIsLink) {
      failure = own(s, msg::kDestinationIsLink, r.destination.c_str());
    } else if (written != WriteStatus::kWritten && error != 0) {
      failure = own(s, opening ? msg::kOpenFailedBecause : msg::kWriteFailedBecause, std::strerror(error));
    } else if (written != WriteStatus::kWritten) {
      failure = own(s, opening ? msg::kOpenFailed : msg::kWriteFailed);
    }
  }
  if (entered) s.folders->leave(dir, failure.styled.empty());
  if (failure.styled.empty()) {
    r.midi_bytes = midi.size();
    return;
  }
  std::string completed = message_in(msg::kCompleted, s.style.language, s.style.encoding);
  if (ends_with(r.messages, completed.c_str())) r.messages.erase(r.messages.size() - completed.size());
  fail_with(r, 1, failure);
}

void convert_bytes(const SongEntry& entry, const SongSettings& s, const kelvo::Bytes& zmd, SongRecord& r) {
  const std::string dir = directory_of(entry.source);
  kelvo::Request request;
  request.zmd = zmd;
  // A name that begins with "-" would stand for standard input; the same
  // file from the current directory is a name.
  request.name = entry.source[0] == '-' ? "./" + entry.source : entry.source;
  request.options = s.options;
  request.cancel = s.cancel;
  request.read_file = [&](const std::string& name) { return read_beside_song(dir, name); };
  kelvo::Result result = kelvo::convert(request);
  r.status = result.status;
  r.messages = std::move(result.messages);
  r.tracks = std::move(result.tracks);
  for (const kelvo::SideFile& f : result.side_files) r.side_files.push_back({f.name, f.mdd, f.found});
  if (r.status != 0) read_failure(r, result.records);
  // The conversion tells its warnings: their texts do not say so in every
  // language. A converted song's summary shows the first line of the first.
  r.warnings = static_cast<int>(result.warnings.size());
  if (r.status != 0) return;
  for (const kelvo::Message& m : result.records) {
    if (m.kind != kelvo::MessageKind::kWarning) continue;
    r.first_line = first_line_of(std::string_view(r.messages).substr(m.offset, m.size));
    r.first_message = first_line_of(m.text);
    break;
  }
  r.title = std::move(result.title);
  r.length_ticks = result.length_ticks;
  r.length_seconds = result.length_seconds;
  // Reading the file back costs a share of the run: only --info and the
  // JSON report show what it finds.
  if (s.describe) r.facts = kelvo::describe(result.midi);
  if (s.write) {
    write_song(r, result.midi, s, entry.source);
  } else {
    r.midi_bytes = result.midi.size();
  }
}

}  // namespace

std::string in_song_directory(const std::string& dir, const std::string& name) {
  if (dir.empty() || name.empty() || name[0] == '/' || name.compare(0, dir.size(), dir) == 0) return name;
  return dir + name;
}

std::optional<kelvo::FoundFile> read_beside_song(const std::string& dir, const std::string& name) {
  // The converter forms MDD names with ".MDD"; the only other file is the
  // signature file.
  bool mdd = ends_with(name, ".MDD");
  FileContents file = read_posix_file(in_song_directory(dir, name), mdd ? FileUse::kMdd : FileUse::kSignature,
                                      kMaxFileBytes);
  if (file.status == ReadStatus::kMissing) return std::nullopt;
  if (file.status != ReadStatus::kRead) throw std::system_error(file.error != 0 ? file.error : EIO, std::generic_category());
  // Named as found, which may differ in letter case, as the program names it.
  return kelvo::FoundFile(std::move(file.bytes), file.opened);
}

SongRecord convert_song(const SongEntry& entry, const SongSettings& s) {
  auto started = std::chrono::steady_clock::now();
  SongRecord r;
  r.source = entry.source;
  if (s.write) r.destination = entry.destination;
  if (entry.problem != EntryProblem::kNone) {
    fail_with(r, 1, problem_message(entry, s));
  } else if (std::optional<kelvo::Bytes> zmd = read_source(entry, s, r)) {
    convert_bytes(entry, s, *zmd, r);
  }
  if (!s.keep_messages) r.messages.clear();
  if (r.status != 0) r.destination.clear();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return r;
}

}  // namespace kelvo::internal
