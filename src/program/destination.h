// Writing the finished MIDI file into the file system.
#pragma once

#include <cstdio>
#include <string>

#include "base/host.h"

namespace kelvo::internal {

// Writes the pieces to the file `name`. A regular file (new or existing) is
// replaced atomically: the bytes go to a temporary file in the same
// directory, which is renamed over the destination once everything is
// written, so a failed run leaves an existing destination untouched and no
// partial file behind. An existing destination keeps its permissions, and a
// symbolic link stays a link: the file it points to is what is replaced. An
// existing destination that is not a regular file (a device, a pipe) and a
// dangling link are written directly.
WriteStatus write_destination_file(const std::string& name, BytePieces pieces);

// Writes every piece to the stream; false when any write transfers fewer
// bytes.
bool write_pieces(FILE* f, BytePieces pieces);

}  // namespace kelvo::internal
