// Message and exit routines. Every text goes to the context's message
// stream; ending a conversion goes through exit_program, which releases every
// tracked block and then unwinds to the caller of run_conversion.
#pragma once

#include <cstdarg>
#include <string>
#include <tuple>

#include "base/messages.h"

namespace kelvo::internal {

struct ConversionContext;
struct MessageStream;

// Thrown by exit_program; run_conversion turns it into its return value.
struct ConversionExit {
  int status;
};

// Formats like printf and writes the result to the message stream. Texts
// longer than the classic 256-byte buffer are written whole rather than cut.
//
// These notes (progress, warnings, console texts) are bounded: a damaged
// song can repeat a note for as long as its jumps run, so past
// kMaxMessageBytes in one conversion they are dropped, after one note saying
// so. Real songs write a few kilobytes.
inline constexpr long kMaxMessageBytes = 1024 * 1024;
void print_to(MessageStream& stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void put_to(MessageStream& stream, const char* text);
// The closing line of a conversion: written even past the bound.
void put_last(MessageStream& stream, const char* text);

// Every message (msg::kName) is written in the stream's style: its language
// and encoding. Texts that are not messages are written as they are.
// Sets the style from the host's stream and the --lang and --encoding
// choices; called at start and whenever the stream changes (-e).
void update_message_style(MessageStream& stream);

// A printf format with its arguments as a string; empty when it cannot be
// formatted.
std::string format_args(const char* format, va_list args);

// The message formatted in the stream's style, for writing elsewhere.
std::string message_text(const MessageStream& stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A text from the song or the signature file (a title, a name the song
// gives, a line of the signature file) as a message argument: converted to
// UTF-8 when the messages are UTF-8. File names the user typed are passed
// as they are.
std::string song_text(const MessageStream& stream, const char* text);

// A split message in the stream's language: the Japanese text with the
// `japanese` arguments, or the English one with the `english` arguments.
// Both are tuples of printf arguments (std::tuple{} for none).
const char* split_text(const MessageStream& stream, const SplitMessage& message, bool& english);
template <typename Japanese, typename English>
void print_split(MessageStream& stream, const SplitMessage& message, const Japanese& japanese,
                 const English& english) {
  bool in_english = false;
  const char* text = split_text(stream, message, in_english);
  auto print = [&](const auto&... args) {
    if constexpr (sizeof...(args) == 0) {
      put_to(stream, text);
    } else {
      print_to(stream, text, args...);
    }
  };
  if (in_english) {
    std::apply(print, english);
  } else {
    std::apply(print, japanese);
  }
}

// Writes the formatted message to the message stream, even past the bound of
// the notes, and ends the conversion.
[[noreturn]] void fatal(ConversionContext& ctx, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same for a message without arguments.
[[noreturn]] void fatal_message(ConversionContext& ctx, int status, const char* message);
[[noreturn]] void exit_program(ConversionContext& ctx, int status);

}  // namespace kelvo::internal
