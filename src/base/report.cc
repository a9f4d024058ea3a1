#include "base/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/cp932_utf8.h"
#include "base/host.h"
#include "base/messages.h"
#include "base/tracked_memory.h"

namespace kelvo::internal {

static const char* styled(const MessageStream& stream, const char* text) {
  return message_in(text, stream.style.language, stream.style.encoding);
}

// Writes an already styled format with its arguments.
static void vwrite_styled(MessageStream& stream, const char* format, va_list args) {
  char small[256];
  // The first vsnprintf uses up `args`, so the long path needs its own copy.
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the NUL: 255 bytes still fit, 256 take the long path.
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    stream.host.write_messages(small, static_cast<size_t>(n));
    return;
  }
  // Longer than the buffer (a long file name): written whole, never cut.
  std::string whole;
  try {
    whole = format_args(format, again);
  } catch (...) {
    va_end(again);
    throw;
  }
  va_end(again);
  stream.host.write_messages(whole.data(), whole.size());
}

// The record of a piece just written: `message` as passed (msg::kName, or
// any text), `written` its bytes in the stream. Code page 932 Japanese is
// formatted again from the UTF-8 form, so that its fixed text never depends
// on reading bytes back; the arguments, and every other piece, are read as
// what they are (file names as typed in UTF-8, the song's texts in code
// page 932).
static void tell_record(MessageStream& stream, const char* message, std::string_view written, va_list* args) {
  if (!stream.host.keeps_records()) return;
  const MessageStyle& style = stream.style;
  std::string text;
  if (style.language == Language::kJapanese && style.encoding == TextEncoding::kCp932) {
    const char* utf8 = message_in(message, Language::kJapanese, TextEncoding::kUtf8);
    if (utf8 != message) {
      text = args ? format_args(utf8, *args) : std::string(utf8);
    } else {
      text.assign(written);
    }
  } else {
    text.assign(written);
  }
  stream.host.note_message(message_kind(message), mixed_to_utf8(text), written.size());
}

// A warning that was written is told to the host as well, so that callers
// can tell a song with warnings from one without in any language.
static void tell_warning(MessageStream& stream, std::string_view written) {
  while (!written.empty() && written.front() == '\n') written.remove_prefix(1);
  while (!written.empty() && written.back() == '\n') written.remove_suffix(1);
  stream.host.note_warning(written);
}

// Writes `message` (msg::kName, or any text) formatted in the stream's
// style; a warning and, for a host that keeps them, the record are told.
static void vwrite_to(MessageStream& stream, const char* message, va_list args) {
  const char* format = styled(stream, message);
  const bool warning = is_warning(message);
  if (!warning && !stream.host.keeps_records()) {
    vwrite_styled(stream, format, args);
    return;
  }
  va_list again;
  va_copy(again, args);
  try {
    std::string text = format_args(format, args);
    stream.host.write_messages(text.data(), text.size());
    if (warning) tell_warning(stream, text);
    tell_record(stream, message, text, &again);
  } catch (...) {
    va_end(again);
    throw;
  }
  va_end(again);
}

static void write_formatted(MessageStream& stream, const char* message, ...) {
  va_list args;
  va_start(args, message);
  try {
    vwrite_to(stream, message, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

static void write_text(MessageStream& stream, const char* text) {
  const char* t = styled(stream, text);
  size_t n = std::strlen(t);
  stream.host.write_messages(t, n);
  tell_record(stream, text, std::string_view(t, n), nullptr);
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
  write_formatted(stream, msg::kMessagesCut, kMaxMessageBytes / (1024 * 1024));
  return false;
}

void print_to(MessageStream& stream, const char* format, ...) {
  if (stream.cut) return;
  const char* styled_format = styled(stream, format);
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, styled_format, measure);
  va_end(measure);
  if (n >= 0 && note_room(stream, static_cast<size_t>(n))) {
    try {
      vwrite_to(stream, format, args);
    } catch (...) {
      va_end(args);
      throw;
    }
  }
  va_end(args);
}

void put_to(MessageStream& stream, const char* text) {
  const char* t = styled(stream, text);
  size_t n = std::strlen(t);
  if (!note_room(stream, n)) return;
  stream.host.write_messages(t, n);
  if (is_warning(text)) tell_warning(stream, std::string_view(t, n));
  tell_record(stream, text, std::string_view(t, n), nullptr);
}

void put_last(MessageStream& stream, const char* text) { write_text(stream, text); }

const char* split_text(const MessageStream& stream, const SplitMessage& message, bool& english) {
  english = stream.style.language == Language::kEnglish;
  return styled(stream, message.japanese);
}

void update_message_style(MessageStream& stream) {
  // Language and encoding are overridden separately, so setting one leaves the other as the host
  // gives it.
  MessageStyle style = stream.host.message_style();
  if (stream.language) style.language = *stream.language;
  if (stream.encoding) style.encoding = *stream.encoding;
  stream.style = style;
}

// Uses up `args`; the caller may only call va_end on it afterwards. An empty result or a
// formatting error gives an empty string.
std::string format_args(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (n > 0) {
    try {
      // One byte more for the NUL that vsnprintf writes, removed again below: five characters take
      // six, then five.
      text.resize(static_cast<size_t>(n) + 1);
    } catch (...) {
      va_end(again);
      throw;
    }
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return text;
}

std::string message_text(const MessageStream& stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_args(styled(stream, format), args);
  va_end(args);
  return text;
}

// Song text has no row in the message table, so it is converted here by encoding alone, whatever
// the language.
std::string song_text(const MessageStream& stream, const char* text) {
  if (stream.style.encoding == TextEncoding::kUtf8) return cp932_to_utf8(text);
  return text;
}

void fatal(ConversionContext& ctx, int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Written before exit_program releases memory, while the arguments can still be read.
  vwrite_to(ctx.messages, format, args);
  va_end(args);
  exit_program(ctx, status);
}

void fatal_message(ConversionContext& ctx, int status, const char* message) {
  write_text(ctx.messages, message);
  exit_program(ctx, status);
}

// Releases before throwing, so code that catches ConversionExit gets the status but must not use
// memory that release_all gave back.
void exit_program(ConversionContext& ctx, int status) {
  release_all(ctx);
  throw ConversionExit{status};
}

}  // namespace kelvo::internal
