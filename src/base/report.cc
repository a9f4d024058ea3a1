#include "base/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/context.h"
#include "base/host.h"
#include "base/messages.h"
#include "base/tracked_memory.h"

static void vwrite_to(MessageStream& stream, const char* format, va_list args) {
  char small[256];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    stream.host.write_messages(small, static_cast<size_t>(n));
    return;
  }
  // Longer than the buffer (a long file name): written whole, never cut.
  std::vector<char> whole(static_cast<size_t>(n) + 1);
  std::vsnprintf(whole.data(), whole.size(), format, again);
  va_end(again);
  stream.host.write_messages(whole.data(), static_cast<size_t>(n));
}

// Takes room for a note of n bytes; false (after the note about it, once)
// when the notes of this conversion are full.
static bool note_room(MessageStream& stream, size_t n) {
  if (stream.cut) return false;
  if (stream.written + static_cast<long>(n) <= kMaxMessageBytes) {
    stream.written += static_cast<long>(n);
    return true;
  }
  stream.cut = true;
  char text[256];
  int length = std::snprintf(text, sizeof text, msg::kMessagesCut, kMaxMessageBytes / (1024 * 1024));
  if (length > 0) stream.host.write_messages(text, static_cast<size_t>(length));
  return false;
}

void print_to(MessageStream& stream, const char* format, ...) {
  if (stream.cut) return;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n >= 0 && note_room(stream, static_cast<size_t>(n))) vwrite_to(stream, format, args);
  va_end(args);
}

void put_to(MessageStream& stream, const char* text) {
  size_t n = std::strlen(text);
  if (note_room(stream, n)) stream.host.write_messages(text, n);
}

void put_last(MessageStream& stream, const char* text) { stream.host.write_messages(text, std::strlen(text)); }

void fatal(ConversionContext& ctx, int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwrite_to(ctx.messages, format, args);
  va_end(args);
  exit_program(ctx, status);
}

void exit_program(ConversionContext& ctx, int status) {
  release_all(ctx);
  throw ConversionExit{status};
}
