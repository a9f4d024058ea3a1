// GNU-style long options: --help, --version, --lang, --encoding,
// --meta-text, and "--", after which every argument is a file name. They may
// stand anywhere among the arguments and take effect before any message is
// written; the switch letters keep their meanings.
#pragma once

#include "driver/command_line.h"

namespace kelvo::internal {

struct ConversionContext;

// Reads every long option before "--" (skipping the names that file-name
// switches take) and sets the message style and the meta-text encoding.
// --help and --version, when one of them comes before any bad long option,
// end the conversion at once with status 0: the usage text or "kelvo 1.61",
// on standard output, or in the messages for a host without streams.
void read_long_options(ConversionContext& ctx, CommandLine& line, ConversionOptions& options);

// Puts the --lang and --encoding choices of `options` over the style the
// message stream asks for.
void apply_message_choices(ConversionContext& ctx, const ConversionOptions& options);

// Refuses an unknown long option or a bad value (its message, the usage
// text and status 1) and an option of the runs over many songs (its
// message and status 1). Good long options pass.
void check_long_option(ConversionContext& ctx, const char* arg);

}  // namespace kelvo::internal
