// The songs of a run over many: found below the paths given, in one stable
// order, each with its destination.
#pragma once

#include <string>
#include <vector>

namespace kelvo::internal {

enum class EntryProblem {
  kNone,
  kMissing,               // a path given that does not exist
  kUnreadableDirectory,   // a directory that cannot be read
  kSameDestination,       // an earlier song writes the same destination
  kUnusable,              // a path that cannot be taken for another reason (error)
};

struct SongEntry {
  // The song's path as given or joined ("archive/x/SONG.ZMD"), or the path
  // that could not be taken.
  std::string source;
  // The part of the source below the directory given ("x/SONG.ZMD"); the
  // file name for a file given.
  std::string below;
  std::string destination;  // the MIDI file, once planned
  EntryProblem problem = EntryProblem::kNone;
  std::string earlier;  // kSameDestination: the source that writes it
  int error = 0;        // kUnusable: the system's error number
};

// Every song below the paths: a path that is a file is a song whatever its
// name; a directory is searched through, and every regular file in it
// whose name ends in ".zmd" in any letter case is a song. Links are
// followed; each directory is searched once, so links that lead back into
// the tree are not followed again. Paths that cannot be taken (a song or
// folder whose stat fails, whatever the reason) are entries with a problem. The list is sorted by source, byte by byte, and holds
// each source once.
std::vector<SongEntry> find_songs(const std::vector<std::string>& paths);

// Gives every entry its destination: the song's name with ".MID" for its
// extension, beside the source, or with `out_dir` under `out_dir` at the
// song's place below the path given. A destination that an earlier entry
// already has makes the later entry a kSameDestination problem.
void plan_destinations(std::vector<SongEntry>& songs, const std::string& out_dir);

// `dir` and `name` joined by one "/".
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace kelvo::internal
