#include "program/batch_songs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "base/file_names.h"

namespace kelvo::internal {

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

// One Walk serves all the paths of a find_songs call, so a directory reached from two of them is
// searched once.
struct Walk {
  std::vector<SongEntry>& songs;
  std::set<DirectoryId> searched;
};

bool has_zmd_extension(const std::string& name) {
  // A file named just ".zmd" has no stem and is not taken.
  return name.size() > 4 && fold_ascii_case(name.c_str() + name.size() - 4) == ".zmd";
}

std::string file_name_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path the walk met and cannot use, with the system's reason.
void unusable(Walk& walk, const std::string& path, const std::string& below, int error) {
  SongEntry entry{path, below, "", EntryProblem::kUnusable, ""};
  entry.error = error;
  walk.songs.push_back(std::move(entry));
}

void search(Walk& walk, const std::string& dir, const std::string& below, const struct stat& st) {
  if (!walk.searched.insert({st.st_dev, st.st_ino}).second) return;
  DIR* d = opendir(dir.c_str());
  if (!d) {
    walk.songs.push_back({dir, below, "", EntryProblem::kUnreadableDirectory, ""});
    return;
  }
  std::vector<std::pair<std::string, unsigned char>> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back({e->d_name, e->d_type});
  }
  closedir(d);
  // In order, so that the same tree is searched the same way each time.
  std::sort(names.begin(), names.end());
  for (const auto& [name, type] : names) {
    std::string path = join_path(dir, name);
    const bool song_name = has_zmd_extension(name);
    // The entry's type, where the file system gives it, spares a stat for
    // every file: only folders (for their identity), links and entries of
    // unknown type are looked at.
    if (type == DT_REG) {
      if (song_name) walk.songs.push_back({path, below + name, "", EntryProblem::kNone, ""});
      continue;
    }
    if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) continue;
    struct stat entry;
    if (stat(path.c_str(), &entry) != 0) {
      // A song or folder that cannot be used is a failure, not nothing: a
      // dangling link, a loop of links, a name too long, a folder that
      // cannot be searched.
      if (song_name || type == DT_DIR) unusable(walk, path, below + name, errno);
      continue;
    }
    if (S_ISDIR(entry.st_mode)) {
      search(walk, path, below + name + "/", entry);
    } else if (S_ISREG(entry.st_mode) && song_name) {
      walk.songs.push_back({path, below + name, "", EntryProblem::kNone, ""});
    }
  }
}

std::string stem_of(const std::string& file_name) {
  return file_name.substr(0, extension_start(file_name.c_str()));
}

}  // namespace

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::vector<SongEntry> find_songs(const std::vector<std::string>& paths) {
  std::vector<SongEntry> songs;
  Walk walk{songs, {}};
  for (const std::string& path : paths) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      SongEntry entry{path, file_name_of(path), "", EntryProblem::kMissing, ""};
      if (errno != ENOENT) {
        entry.problem = EntryProblem::kUnusable;
        entry.error = errno;
      }
      songs.push_back(std::move(entry));
    } else if (S_ISDIR(st.st_mode)) {
      search(walk, path, "", st);
    } else {
      songs.push_back({path, file_name_of(path), "", EntryProblem::kNone, ""});
    }
  }
  std::stable_sort(songs.begin(), songs.end(),
                   [](const SongEntry& a, const SongEntry& b) { return a.source < b.source; });
  songs.erase(std::unique(songs.begin(), songs.end(),
                          [](const SongEntry& a, const SongEntry& b) { return a.source == b.source; }),
              songs.end());
  return songs;
}

void plan_destinations(std::vector<SongEntry>& songs, const std::string& out_dir) {
  // The map points into the vector, so entries must not be added or removed while it is in use.
  std::map<std::string, const SongEntry*> taken;
  for (SongEntry& song : songs) {
    if (song.problem != EntryProblem::kNone) continue;
    std::string name = stem_of(file_name_of(song.source)) + ".MID";
    if (out_dir.empty()) {
      song.destination = directory_of(song.source) + name;
    } else {
      // With "out" and "x/SONG.ZMD" below the path given, this yields "out/x/SONG.MID".
      song.destination = join_path(join_path(out_dir, directory_of(song.below)), name);
    }
    // Normalised as text, so that "out/./A.MID" and "out/A.MID" count as one destination.
    std::string key = std::filesystem::path(song.destination).lexically_normal().string();
    auto [it, fresh] = taken.emplace(key, &song);
    if (!fresh) {
      song.problem = EntryProblem::kSameDestination;
      // A failed emplace leaves the map as it was, so a third song with the same destination also
      // names the first.
      song.earlier = it->second->source;
    }
  }
}

}  // namespace kelvo::internal
