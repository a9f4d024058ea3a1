// The one parser of switches: the program's arguments, and the switch
// strings the library is given, into ConversionOptions; the usage text; the
// -e redirection of the message stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/options.h"

namespace kelvo::internal {

struct ConversionContext;

// Largest -t value: a chunk buffer may not exceed the chunk size limit.
inline constexpr int32_t kMaxBufferKb = 256 * 1024;

// The arguments to parse, after the program's name.
struct CommandLine {
  std::span<const std::string> args;
  // The source is named apart (a conversion in memory): every name among
  // the arguments is a further one, and no arguments at all ask for nothing.
  bool source_given = false;
  // The argument being read; where the parse stopped when it ended the
  // conversion.
  size_t at = 0;
};

// Fills `options` from the arguments, over the values it holds (the
// defaults, or what the caller set). Ends the conversion through
// print_usage (usage request, refusals) or fatal (names that do not fit,
// an -e file that cannot be opened). An -e file replaces the message stream
// at once; the context owns it from then on.
void parse_command_line(ConversionContext& ctx, CommandLine& line, ConversionOptions& options);

// The numbers a switch takes ('l', 'f', ...): below the range is an invalid
// number, above it one too big.
struct SwitchRange {
  int32_t low;
  int32_t high;
};
SwitchRange switch_range(char letter);

// Refuses a field of the library's typed options that lies outside the
// range of the switch that sets it, with that switch's message naming the
// field; status 1.
[[noreturn]] void refuse_field(ConversionContext& ctx, const FieldRefusal& refused);

// Copies a name into its field; a name that does not fit ends the
// conversion (status 1).
void copy_name(ConversionContext& ctx, char* field, const char* name);

// True when `arg` is a group of switches ("-x" or "/x"), not a file name
// (nor a long option, nor "--").
bool is_switch_group(ConversionContext& ctx, const char* arg);

// True when the group ends with a file-name switch (e, g, o) that takes the
// next argument as its name.
bool names_file_in_next_argument(const char* group);

// Decimal digits from text[pos] on; pos is left after them. A value above
// 2147483647 is refused (usage, status 1).
int32_t read_number(ConversionContext& ctx, const char* text, size_t& pos);

// Writes the usage text to standard output and ends the conversion.
[[noreturn]] void print_usage(ConversionContext& ctx, int status);

// Writes the usage text, in the message style, to standard output or to
// the message stream.
void write_usage(ConversionContext& ctx, bool to_messages);

// The answer to --help: every switch and long option, with its range and
// default, and the options of the runs over many songs.
void write_help(ConversionContext& ctx, bool to_messages);

}  // namespace kelvo::internal
