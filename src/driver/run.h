// The conversion as one call: runs one whole conversion with the given
// arguments (argv[0] is the program name) against the host, and returns the
// exit status. Nothing is kept between calls; every tracked block is
// released however the call ends, an exception out of the host included.
#pragma once

#include <span>
#include <string>

#include "base/options.h"
#include "driver/command_line.h"

namespace kelvo::internal {

class Host;

// The program: argv[1..] as typed.
int run_conversion(Host& host, int argc, char** argv);

// A conversion in memory: the source named apart, the settings as the
// library's typed options give them.
struct LibraryRequest {
  ConversionOptions options;  // without names
  std::string source;
  std::string signature;      // empty: from the source's name
};

// The switches over the request's settings, as parse_command_line reads
// them (every name among them a further source), then the conversion.
// `parsed` receives the settings the switches gave, once they are read.
int convert_with_switches(Host& host, const LibraryRequest& request, std::span<const std::string> switches,
                          ConversionOptions& parsed);

// The settings whole: the message style set, the banner, the names taken, a
// refused field refused, then the conversion.
int convert_with_options(Host& host, const LibraryRequest& request);

// Only the switches, in a context of their own: the status they end with
// (a refusal, --help, --version), or -1 when `options` holds what they
// give. `line.at` tells where they stopped.
int parse_switch_strings(Host& host, CommandLine& line, ConversionOptions& options);

}  // namespace kelvo::internal
