// The program's runs over many songs: kelvo --batch, and --info.
#pragma once

#include <cstdio>

namespace kelvo::internal {

// One run over the songs the arguments name, with the given streams (the
// caller's; they must outlive the call); returns the exit status. Songs are
// converted by `--jobs` threads in the stable order of the song list, each
// through kelvo::convert; the run's own messages go to `std_err`: on a
// terminal one progress line redrawn in place, elsewhere one line per song,
// then the failures and a summary. Ctrl-C (SIGINT) stops the starting of
// songs; those running finish, the summary follows and the status is 130.
// SIGINT is blocked in the calling thread from then on.
int run_batch(int argc, char** argv, FILE* std_in, FILE* std_out, FILE* std_err);

}  // namespace kelvo::internal
