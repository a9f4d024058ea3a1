// The text is hexadecimal bytes separated by spaces or CRs; LF is ignored
// and any other character starts a comment up to the next CR. A message is
// sent when a separator finds its last byte to be F7. The bytes of the
// message being collected are kept at the front of the file buffer, which is
// always behind the reading position.
#include "song/mdd_file.h"

#include <algorithm>
#include <cstring>

#include "base/context.h"
#include "base/file_names.h"
#include "base/host.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"

namespace kelvo::internal {

namespace {

constexpr int kNameBytes = 80;  // the stored name's buffer, NUL included
constexpr int64_t kMaxTime = 0x0FFFFFFF;

// Grows the conductor buffer in 16 KiB steps until `needed` more bytes fit
// (at least one step).
void grow_conductor(ConversionContext& ctx, ChunkWriter& w, int64_t needed) {
  int64_t kb = static_cast<int64_t>(w.size_kb) + 16;
  while (kb * 1024 < w.pos + needed) kb += 16;
  if (kb * 1024 > kMaxChunkBytes) fatal_message(ctx, 1, msg::kChunkTooLarge);
  w.size_kb = static_cast<int32_t>(kb);
  w.buffer.capacity = w.size_kb * 1024;
  w.buffer.data = static_cast<uint8_t*>(
      tracked_realloc(ctx, w.buffer.data, static_cast<size_t>(w.buffer.capacity), "MTrk_st"));
}

// The name as formed (the host finds it in another ASCII case too), then
// the same beside the source file, where a song's MDD files are kept. Only
// a name that opens nowhere is looked for in the second place.
// `tried` receives the last name looked for.
FileContents read_mdd(ConversionContext& ctx, const std::string& name, const char* source_name, int64_t limit,
                      std::string& tried) {
  tried = name;
  FileContents file = ctx.host.read_file(name, FileUse::kMdd, limit);
  if (file.status != ReadStatus::kMissing) return file;
  if (!source_name || name.empty() || name[0] == '/') return file;
  std::string dir = directory_of(source_name);
  if (dir.empty()) return file;
  tried = dir + name;
  return ctx.host.read_file(tried, FileUse::kMdd, limit);
}

// The opened name for a message: the directory taken from the source name
// as given, the song's own part (the last `song_part` bytes) as song text.
std::string shown_name(ConversionContext& ctx, const std::string& opened, size_t song_part) {
  size_t dir = opened.size() >= song_part ? opened.size() - song_part : 0;
  return opened.substr(0, dir) + song_text(ctx.messages, opened.c_str() + dir);
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The messages of the file's text, collected at the front of the file's
// own bytes (always behind the reading position) and kept there. Parsing
// stops after the first message that is not exclusive: writing it ends
// the conversion.
MddMessages parse_mdd(FileContents& file) {
  MddMessages mdd;
  mdd.opened = file.opened;
  uint8_t* buf = file.bytes.data();
  const int64_t size = static_cast<int64_t>(file.bytes.size());
  bool pending = false;
  bool separated = false;  // a character that is not a digit was read
  uint32_t number = 0;     // only its low byte is used, so wrapping is harmless
  int64_t kept = 0;        // bytes of finished messages
  int64_t message = 0;     // bytes of the message being collected, behind them
  for (int64_t i = 0; i < size; ++i) {
    uint8_t c = buf[i];
    int digit = hex_value(c);
    if (digit >= 0) {
      number = (pending ? number : 0) * 16 + static_cast<uint32_t>(digit);
      pending = true;
      continue;
    }
    const bool first_separator = !separated;
    separated = true;
    // The margin is checked after this character; before any message
    // unless the character sends a lone F7.
    const bool sends_f7 = (c == ' ' || c == '\r') && pending && (number & 0xFF) == 0xF7;
    if (first_separator && !sends_f7) mdd.margin_checked_first = true;
    if (c == ' ' || c == '\r') {
      if (pending) {
        buf[kept + message++] = static_cast<uint8_t>(number);
        pending = false;
      }
      if (message > 0 && buf[kept + message - 1] == 0xF7) {
        // Only the first byte tells whether a message is exclusive.
        mdd.lengths.push_back(static_cast<int32_t>(message));
        bool exclusive = buf[kept] == 0xF0 || buf[kept] == 0xF7;
        kept += message;
        message = 0;
        if (!exclusive) break;
      }
    } else if (c != '\n') {
      while (i < size && buf[i] != '\r') ++i;
    }
  }
  file.bytes.resize(static_cast<size_t>(kept));
  file.bytes.shrink_to_fit();
  mdd.bytes = std::move(file.bytes);
  return mdd;
}

// The parse of the file `name` stands for, read now when no earlier mention
// read it: its index in `files`.
size_t find_mdd(ConversionContext& ctx, MddFiles& files, const std::string& name, const char* source_name) {
  if (auto known = files.by_name.find(name); known != files.by_name.end()) {
    const MddMessages& mdd = files.parsed[known->second];
    ctx.host.note_side_file(mdd.opened, FileUse::kMdd, true);
    print_to(ctx.messages, msg::kMddReading, shown_name(ctx, mdd.opened, name.size()).c_str());
    return known->second;
  }
  // A song names its MDD files beside itself; a name with a folder in it
  // (absolute, or going up) could read any file of the machine into the
  // MIDI file.
  if (directory_part_length(name.c_str()) != 0) {
    ctx.host.note_side_file(name, FileUse::kMdd, false);
    print_to(ctx.messages, msg::kMddNameHasFolder, song_text(ctx.messages, name.c_str()).c_str());
    fatal(ctx, 1, msg::kMddNotFound, song_text(ctx.messages, name.c_str()).c_str());
  }
  std::string tried;
  FileContents file = read_mdd(ctx, name, source_name, kMaxFileBytes - files.bytes_read, tried);
  bool found = file.status != ReadStatus::kMissing;
  ctx.host.note_side_file(found ? file.opened : tried, FileUse::kMdd, found);
  if (!found) fatal(ctx, 1, msg::kMddNotFound, song_text(ctx.messages, name.c_str()).c_str());
  std::string shown = shown_name(ctx, file.opened, name.size());
  print_to(ctx.messages, msg::kMddReading, shown.c_str());
  if (file.status == ReadStatus::kTooLarge) fatal(ctx, 1, msg::kFileTooLarge, shown.c_str());
  if (file.status != ReadStatus::kRead) fatal(ctx, 1, msg::kMddUnreadable, shown.c_str());
  files.bytes_read += std::max(static_cast<int64_t>(file.bytes.size()), kMddReadCost);
  if (files.bytes_read > kMaxFileBytes) fatal(ctx, 1, msg::kFileTooLarge, shown.c_str());
  size_t index = files.parsed.size();
  if (auto same = files.by_name.find(file.opened); same != files.by_name.end()) {
    // Another name for a file already parsed (another ASCII case).
    index = same->second;
  } else {
    files.parsed.push_back(parse_mdd(file));
    files.by_name.emplace(files.parsed.back().opened, index);
  }
  files.by_name.emplace(name, index);
  return index;
}

// Writes the messages, each with the delta the cell holds; the cell then
// holds their sum. The buffer grows as the text's reading grew it: its
// margin checked after every message, and before the first when the text
// had a separator or comment ahead of it.
void write_messages(ConversionContext& ctx, ChunkWriter& w, int32_t& start_offset, const MddMessages& mdd) {
  const int32_t delta = start_offset;
  int64_t total = 0;
  if (mdd.margin_checked_first && w.pos > w.size_kb * 1024 - 512) grow_conductor(ctx, w, 0);
  const uint8_t* message = mdd.bytes.data();
  for (int32_t length : mdd.lengths) {
    int64_t needed = 4 + 1 + 4 + length;
    if (w.pos + needed > w.buffer.capacity) grow_conductor(ctx, w, needed);
    w.pos += write_vlq(w.here(), delta);
    total += delta;
    if (message[0] != 0xF0 && message[0] != 0xF7) fatal_message(ctx, 1, msg::kMddNotExclusive);
    w.buffer.data[w.pos++] = message[0];
    w.pos += write_vlq(w.here(), length - 1);
    std::memcpy(w.here(), message + 1, static_cast<size_t>(length - 1));
    w.pos += length - 1;
    message += length;
    if (w.pos > w.size_kb * 1024 - 512) grow_conductor(ctx, w, 0);
  }
  if (total > kMaxTime) fatal_message(ctx, 1, msg::kSendTimeTooLong);
  start_offset = static_cast<int32_t>(total);
}

}  // namespace

bool mdd_file_name(const char* stored_name, std::string& name) {
  size_t stem = extension_start(stored_name);
  if (stem + 4 >= kNameBytes) return false;
  name.assign(stored_name, stem);
  name += ".MDD";
  return true;
}

void read_mdd_file(ConversionContext& ctx, ChunkWriter& w, int32_t& start_offset, const char* stored_name,
                   const char* source_name, MddFiles& files) {
  std::string name;
  if (!mdd_file_name(stored_name, name)) {
    fatal(ctx, 1, msg::kMddNameTooLong, song_text(ctx.messages, stored_name).c_str());
  }
  const MddMessages& mdd = files.parsed[find_mdd(ctx, files, name, source_name)];
  write_messages(ctx, w, start_offset, mdd);
}

}  // namespace kelvo::internal
