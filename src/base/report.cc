#include "base/report.h"

#include <cstdarg>
#include <cstring>

#include "base/context.h"
#include "base/messages.h"
#include "base/tracked_memory.h"

static void vwrite_to(FILE* stream, const char* format, va_list args) {
  char small[256];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    std::fwrite(small, 1, static_cast<size_t>(n), stream);
  } else {
    // Longer than the buffer (a long file name): written whole, never cut.
    std::vfprintf(stream, format, again);
  }
  va_end(again);
}

void print_to(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwrite_to(stream, format, args);
  va_end(args);
}

void put_to(FILE* stream, const char* text) { std::fputs(text, stream); }

// Takes room for a note of n bytes; false (after the note about it, once)
// when the notes of this conversion are full.
static bool note_room(ConversionContext& ctx, size_t n) {
  if (ctx.messages_cut) return false;
  if (ctx.message_bytes + static_cast<long>(n) <= kMaxMessageBytes) {
    ctx.message_bytes += static_cast<long>(n);
    return true;
  }
  ctx.messages_cut = true;
  print_to(ctx.messages, msg::kMessagesCut, kMaxMessageBytes / (1024 * 1024));
  return false;
}

void print_to(ConversionContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n >= 0 && note_room(ctx, static_cast<size_t>(n))) vwrite_to(ctx.messages, format, args);
  va_end(args);
}

void put_to(ConversionContext& ctx, const char* text) {
  if (note_room(ctx, std::strlen(text))) std::fputs(text, ctx.messages);
}

void put_last(ConversionContext& ctx, const char* text) { std::fputs(text, ctx.messages); }

void fatal(ConversionContext& ctx, int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(ctx.messages, format, args);
  va_end(args);
  exit_program(ctx, status);
}

void exit_program(ConversionContext& ctx, int status) {
  release_all(ctx);
  throw ConversionExit{status};
}
