// The conversion as one call: runs one whole conversion with the given
// arguments (argv[0] is the program name) against the host, and returns the
// exit status. Nothing is kept between calls; every tracked block is
// released however the call ends, an exception out of the host included.
#pragma once

namespace kelvo::internal {

class Host;

int run_conversion(Host& host, int argc, char** argv);

}  // namespace kelvo::internal
