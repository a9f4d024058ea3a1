/*
 * Tries the name as typed first and lists the directory only if that finds nothing; case is
 * ignored in the last path component alone, so directories must match exactly.
 */
#include "program/any_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_names.h"

namespace kelvo::internal {

static int open_for_reading(const char* name, int flags) { return open(name, O_RDONLY | O_CLOEXEC | flags); }

int open_file_any_case(const char* name, int flags, std::string* opened) {
  int fd = open_for_reading(name, flags);
  if (fd >= 0) {
    if (opened) *opened = name;
    return fd;
  }
  // Other failures, such as a denied permission, end here, so a differently cased neighbour never
  // stands in for them.
  if (errno != ENOENT) return -1;

  // The lookup is in the real file system, whose only separator is "/".
  const char* slash = std::strrchr(name, '/');
  // Keeps its trailing slash, so dir + best is a whole path; empty for a bare name.
  std::string dir = slash ? std::string(name, static_cast<size_t>(slash - name) + 1) : std::string();
  const char* base = slash ? slash + 1 : name;
  if (*base == '\0') return -1;

  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return -1;
  std::string wanted = fold_ascii_case(base);
  std::string best;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (fold_ascii_case(e->d_name) != wanted) continue;
    // readdir promises no order; keeping the smallest makes the choice repeatable: SONG.MID wins
    // over Song.mid.
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  if (best.empty()) return -1;

  std::string path = dir + best;
  fd = open_for_reading(path.c_str(), flags);
  if (fd >= 0 && opened) *opened = path;
  return fd;
}

}  // namespace kelvo::internal
