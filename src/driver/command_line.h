// The command line: switches into ConversionOptions, the usage text, and
// the -e redirection of the message stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/options.h"

namespace kelvo::internal {

struct ConversionContext;

// Largest -t value: a chunk buffer may not exceed the chunk size limit.
inline constexpr int32_t kMaxBufferKb = 256 * 1024;

// Fills `options` from argv[1..argc-1], starting from the defaults. Ends the
// conversion through print_usage (usage request, refusals) or fatal (names
// that do not fit, an -e file that cannot be opened). An -e file replaces
// the message stream at once; the context owns it from then on.
void parse_command_line(ConversionContext& ctx, int argc, char** argv, ConversionOptions& options);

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

// The answer to --help: the usage text and the lines of the runs over many
// songs.
void write_help(ConversionContext& ctx, bool to_messages);

void set_tempo_rounding(ConversionContext& ctx, bool flag);

}  // namespace kelvo::internal
