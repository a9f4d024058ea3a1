/*
 * Runs a conversion's outside world from memory: the source is matched by name against the
 * request, other files are asked of the request's callback, and output is gathered in the result.
 * In read_file, exceptions from the callback become a failed status, except running out of memory,
 * which passes through. Message text and message records are kept apart but linked by offsets, so
 * text has to be appended before its record is noted.
 */
#include "api/memory_host.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace kelvo::internal {

namespace {

FileContents contents_of(const std::string& name, std::span<const uint8_t> bytes, int64_t limit) {
  FileContents file;
  file.opened = name;
  // A file of exactly `limit` bytes is still accepted. The name is set before this test, so a
  // refused file can be named too.
  if (static_cast<int64_t>(bytes.size()) > limit) {
    file.status = ReadStatus::kTooLarge;
    return file;
  }
  file.bytes.assign(bytes.begin(), bytes.end());
  file.status = ReadStatus::kRead;
  return file;
}

}  // namespace

FileContents MemoryHost::read_file(const std::string& name, FileUse use, int64_t limit) {
  // The source is answered from the request alone; another name gives a default FileContents and
  // never reaches the callback.
  if (use == FileUse::kSource) {
    if (name != request_.name) return FileContents{};
    return contents_of(name, request_.zmd, limit);
  }
  if (!request_.read_file) return FileContents{};
  std::optional<kelvo::FoundFile> found;
  try {
    found = request_.read_file(name);
  } catch (const std::bad_alloc&) {
    // Rethrown ahead of the catch-all below, which would otherwise turn running out of memory into
    // an unreadable file.
    throw;
  } catch (const std::system_error& e) {
    // A reader that gives up with an exception has a file it cannot read;
    // a system error says why.
    FileContents file;
    file.status = ReadStatus::kFailed;
    file.opened = name;
    file.error = e.code().value();
    return file;
  } catch (...) {
    FileContents file;
    file.status = ReadStatus::kFailed;
    file.opened = name;
    // An unknown exception carries no system code, so the general I/O error stands in for one.
    file.error = EIO;
    return file;
  }
  if (!found) return FileContents{};
  // A reader may leave the name empty; the name asked for then counts as the one opened.
  return contents_of(found->name.empty() ? name : found->name, found->bytes, limit);
}

FileContents MemoryHost::read_source(const std::string& name, int64_t limit, const ByteRoom& room) {
  FileContents file;
  if (name == "-") {
    // Never reached: "-" is refused before anything is read.
    file.status = ReadStatus::kFailed;
    return file;
  }
  if (name != request_.name) return file;
  const std::span<const uint8_t> bytes = request_.zmd;
  file.opened = name;
  // Set ahead of the test, so the early return reports it; the success path overwrites it at the
  // end.
  file.status = ReadStatus::kTooLarge;
  if (static_cast<int64_t>(bytes.size()) > limit) return file;
  file.size = bytes.size();
  // Room is asked for only after the limit test, so an oversized source never causes a request for
  // memory.
  uint8_t* block = room(file.size);
  // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  file.status = ReadStatus::kRead;
  return file;
}

bool MemoryHost::is_file(const std::string& name) { return name == request_.name; }

// There are no devices in memory (and no destination to name: -o is refused).
bool MemoryHost::is_device(const std::string&) { return false; }
bool MemoryHost::is_directory(const std::string&) { return false; }

void MemoryHost::write_messages(const char* bytes, size_t size) { result_.messages.append(bytes, size); }

bool MemoryHost::redirect_messages(const std::string&) { return false; }

bool MemoryHost::write_standard_output(BytePieces) {
  // Only the usage text comes here (-c is refused); it is not part of the
  // result.
  return true;
}

WriteStatus MemoryHost::write_destination(const std::string&, BytePieces pieces) {
  // Sized once, as the pieces are all known: appending would grow it in
  // steps, each a copy of the file so far.
  size_t size = 0;
  for (std::span<const uint8_t> piece : pieces) size += piece.size();
  // Clearing first makes a second write replace the earlier file instead of extending it.
  result_.midi.clear();
  result_.midi.reserve(size);
  for (std::span<const uint8_t> piece : pieces) result_.midi.insert(result_.midi.end(), piece.begin(), piece.end());
  return WriteStatus::kWritten;
}

void MemoryHost::note_track(int32_t track_index, const TrackClass& track) {
  if (track_index < 0) return;
  std::vector<kelvo::TrackSource>& tracks = result_.tracks;
  // Tracks may be noted in any order: index 3 in a list of one grows it to four, and entries 1 and
  // 2 keep their defaults until noted. The reference below is taken after this, since resizing can
  // move the elements.
  if (tracks.size() <= static_cast<size_t>(track_index)) tracks.resize(static_cast<size_t>(track_index) + 1);
  kelvo::TrackKind kind = track.kind == ChannelKind::kFm      ? kelvo::TrackKind::kFm
                          : track.kind == ChannelKind::kAdpcm ? kelvo::TrackKind::kAdpcm
                                                              : kelvo::TrackKind::kMidi;
  kelvo::TrackSource& source = tracks[static_cast<size_t>(track_index)];
  source.kind = kind;
  source.channel = track.number;
  source.converted = track.converted;
}

void MemoryHost::note_warning(std::string_view text) { result_.warnings.emplace_back(text); }

void MemoryHost::note_side_file(const std::string& name, FileUse use, bool found) {
  bool mdd = use == FileUse::kMdd;
  for (const kelvo::SideFile& f : result_.side_files) {
    // The first note of a name stands, and a later one with another `found` is dropped. The same
    // name noted both as MDD and as another use gives two entries.
    if (f.name == name && f.mdd == mdd) return;
  }
  result_.side_files.push_back({name, mdd, found});
}

void MemoryHost::note_message(MessageKind kind, std::string_view text, size_t written) {
  kelvo::MessageKind k = kind == MessageKind::kProgress  ? kelvo::MessageKind::kProgress
                         : kind == MessageKind::kWarning ? kelvo::MessageKind::kWarning
                         : kind == MessageKind::kError   ? kelvo::MessageKind::kError
                                                         : kelvo::MessageKind::kNote;
  size_t end = result_.messages.size();
  // The text already ends the buffer, so its start is counted back from there: with 120 bytes held
  // and 20 written, the offset is 100 and the size 20. A count larger than the buffer gives an
  // empty range at its end.
  size_t offset = written <= end ? end - written : end;
  result_.records.push_back({k, std::string(text), offset, end - offset});
}

}  // namespace kelvo::internal
