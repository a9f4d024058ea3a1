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

// What a symbolic link at the destination means.
enum class Links {
  kFollow,  // the file it points to (which may not exist yet) is replaced
  kRefuse,  // nothing is written: kIsLink
};

// Writes the pieces to the file `name`. A regular file (new or existing) is
// replaced atomically: the bytes go to a temporary file in the same
// directory, synced, and given the destination's name once everything is
// written (the directory is synced after), so a failed run leaves an
// existing destination untouched and no partial file behind. SIGINT,
// SIGTERM, SIGHUP and SIGPIPE meanwhile remove a named temporary before
// they end the process; an unnamed one leaves nothing behind at all. An
// existing destination keeps its permissions, and a symbolic link stays a
// link (with kFollow): the file it points to is what is replaced, through a
// temporary in that file's directory. An existing destination
// that is not a regular file (a device, a pipe) is written directly; a
// dangling link's target is created as a new file is. On failure `error`
// (when given) receives the system's error number, 0 when none is known.
WriteStatus write_destination_file(const std::string& name, BytePieces pieces,
                                   Temporary temporary = Temporary::kUnnamedWhereSupported,
                                   Links links = Links::kFollow, int* error = nullptr);

// Creates `name` when nothing of that name is there yet, link or file:
// written into an unnamed file in its directory, synced, then named (the
// directory is synced after). False, with nothing left behind, when the
// name is taken, the system has no unnamed files, or anything fails; the
// caller then takes the way of write_destination_file. It asks nothing
// about the name before creating it: a lookup of a name not there waits
// on the directory's lock, which every thread creating a file in that
// directory takes too.
bool create_new_file(const std::string& name, BytePieces pieces);

// True when the existing files `a` and `b` (through any links) are one
// file: the same device and inode.
bool same_file_of(const std::string& a, const std::string& b);

// Writes every piece to the stream; false when any write transfers fewer
// bytes.
bool write_pieces(FILE* f, BytePieces pieces);

}  // namespace kelvo::internal
