#include "base/report.h"

#include <cstdarg>
#include <cstring>

#include "base/context.h"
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
