// Writing the finished MIDI file into the file system.
#pragma once

#include <cstdio>
#include <string>

#include "base/host.h"

namespace kelvo::internal {

// Where the new contents wait until they are complete.
enum class Temporary {
  kUnnamedWhereSupported,  // an unnamed file (O_TMPFILE), else a named one
  kNamed,                  // always a named temporary file
};

// Writes the pieces to the file `name`. A regular file (new or existing) is
// replaced atomically: the bytes go to a temporary file in the same
// directory, synced, and given the destination's name once everything is
// written (the directory is synced after), so a failed run leaves an
// existing destination untouched and no partial file behind. SIGINT,
// SIGTERM, SIGHUP and SIGPIPE meanwhile remove a named temporary before
// they end the process; an unnamed one leaves nothing behind at all. An
// existing destination keeps its permissions, and a symbolic link stays a
// link: the file it points to is what is replaced. An existing destination
// that is not a regular file (a device, a pipe) and a dangling link are
// written directly.
WriteStatus write_destination_file(const std::string& name, BytePieces pieces,
                                   Temporary temporary = Temporary::kUnnamedWhereSupported);

// Writes every piece to the stream; false when any write transfers fewer
// bytes.
bool write_pieces(FILE* f, BytePieces pieces);

}  // namespace kelvo::internal
