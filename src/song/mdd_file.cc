// The text is hexadecimal bytes separated by spaces or CRs; LF is ignored
// and any other character starts a comment up to the next CR. A message is
// sent when a separator finds its last byte to be F7. The bytes of the
// message being collected are kept at the front of the file buffer, which is
// always behind the reading position.
#include "song/mdd_file.h"

#include <sys/stat.h>

#include <cstring>

#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "base/file_names.h"

namespace {

constexpr int kNameBytes = 80;  // the stored name's buffer, NUL included
constexpr int64_t kMaxTime = 0x0FFFFFFF;

// Grows the conductor buffer in 16 KiB steps until `needed` more bytes fit
// (at least one step).
void grow_conductor(ConversionContext& ctx, ChunkWriter& w, int64_t needed) {
  int64_t kb = static_cast<int64_t>(w.size_kb) + 16;
  while (kb * 1024 < w.pos + needed) kb += 16;
  if (kb * 1024 > kMaxChunkBytes) fatal(ctx, 1, "%s", msg::kChunkTooLarge);
  w.size_kb = static_cast<int32_t>(kb);
  w.buffer.capacity = w.size_kb * 1024;
  w.buffer.data = static_cast<uint8_t*>(
      tracked_realloc(ctx, w.buffer.data, static_cast<size_t>(w.buffer.capacity), "MTrk_st"));
}

// The exact name, then another ASCII case, then the same beside the source
// file, where a song's MDD files are kept.
FILE* open_mdd_file(const std::string& name, const char* source_name, std::string& opened) {
  if (FILE* f = open_file_any_case(name.c_str(), "rb", &opened)) return f;
  if (!source_name || name.empty() || name[0] == '/') return nullptr;
  std::string dir = directory_of(source_name);
  if (dir.empty()) return nullptr;
  return open_file_any_case((dir + name).c_str(), "rb", &opened);
}

// Reads the whole file into a tracked block; null (and the file closed) when
// it is not a regular file or fewer bytes arrive than its size.
uint8_t* load_file(ConversionContext& ctx, FILE* f, int32_t& size) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  long length = std::ftell(f);
  if (length < 0 || length >= kMaxChunkBytes) {
    std::fclose(f);
    return nullptr;
  }
  std::rewind(f);
  size = static_cast<int32_t>(length);
  uint8_t* buf = static_cast<uint8_t*>(tracked_alloc(ctx, static_cast<size_t>(size), "buf"));
  size_t got = std::fread(buf, 1, static_cast<size_t>(size), f);
  std::fclose(f);
  if (got < static_cast<size_t>(size)) {
    tracked_free(ctx, buf, "buf");
    return nullptr;
  }
  return buf;
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool mdd_file_name(const char* stored_name, std::string& name) {
  size_t n = std::strlen(stored_name);
  size_t stem = n;
  for (size_t i = n; i > 1; --i) {
    if (stored_name[i - 1] == '.') {
      stem = i - 1;
      break;
    }
  }
  if (stem + 4 >= kNameBytes) return false;
  name.assign(stored_name, stem);
  name += ".MDD";
  return true;
}

void read_mdd_file(ConversionContext& ctx, ChunkWriter& w, int32_t& start_offset, const char* stored_name,
                   const char* source_name) {
  std::string name;
  if (!mdd_file_name(stored_name, name)) fatal(ctx, 1, msg::kMddNameTooLong, stored_name);
  std::string opened;
  FILE* f = open_mdd_file(name, source_name, opened);
  if (!f) fatal(ctx, 1, msg::kMddNotFound, name.c_str());
  print_to(ctx, msg::kMddReading, opened.c_str());
  int32_t size = 0;
  uint8_t* buf = load_file(ctx, f, size);
  if (!buf) fatal(ctx, 1, msg::kMddUnreadable, opened.c_str());

  const int32_t delta = start_offset;
  int64_t total = 0;
  bool pending = false;
  uint32_t number = 0;  // only its low byte is used, so wrapping is harmless
  int32_t message = 0;  // bytes collected at the front of buf
  for (int32_t i = 0; i < size; ++i) {
    uint8_t c = buf[i];
    int digit = hex_value(c);
    if (digit >= 0) {
      number = (pending ? number : 0) * 16 + static_cast<uint32_t>(digit);
      pending = true;
      continue;
    }
    if (c == ' ' || c == '\r') {
      if (pending) {
        buf[message++] = static_cast<uint8_t>(number);
        pending = false;
      }
      if (message > 0 && buf[message - 1] == 0xF7) {
        int64_t needed = 4 + 1 + 4 + message;
        if (w.pos + needed > w.buffer.capacity) grow_conductor(ctx, w, needed);
        w.pos += write_vlq(w.here(), delta);
        total += delta;
        if (buf[0] != 0xF0 && buf[0] != 0xF7) fatal(ctx, 1, "%s", msg::kMddNotExclusive);
        w.buffer.data[w.pos++] = buf[0];
        w.pos += write_vlq(w.here(), message - 1);
        std::memcpy(w.here(), buf + 1, static_cast<size_t>(message - 1));
        w.pos += message - 1;
        message = 0;
      }
    } else if (c != '\n') {
      while (i < size && buf[i] != '\r') ++i;
    }
    if (w.pos > w.size_kb * 1024 - 512) grow_conductor(ctx, w, 0);
  }
  tracked_free(ctx, buf, "buf");
  if (total > kMaxTime) fatal(ctx, 1, "%s", msg::kSendTimeTooLong);
  start_offset = static_cast<int32_t>(total);
}
