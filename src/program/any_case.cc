/*
 * Tries the exact name first and, only when that file does not exist, compares the case-folded
 * names in its directory with the one wanted. Only the last component is matched this way; the
 * directory part must be exact. Both attempts open through the same helper, so the same flags
 * apply to each.
 */
#include "program/any_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_names.h"

namespace kelvo::internal {

static FILE* open_stream(const char* name, int flags) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

FILE* open_file_any_case(const char* name, int flags, std::string* opened) {
  if (FILE* f = open_stream(name, flags)) {
    if (opened) *opened = name;
    return f;
  }
  // Any other failure, such as a denied permission, is final and starts no search.
  if (errno != ENOENT) return nullptr;

  // The lookup is in the real file system, whose only separator is "/".
  const char* slash = std::strrchr(name, '/');
  std::string dir = slash ? std::string(name, static_cast<size_t>(slash - name) + 1) : std::string();
  const char* base = slash ? slash + 1 : name;
  if (*base == '\0') return nullptr;

  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return nullptr;
  std::string wanted = fold_ascii_case(base);
  std::string best;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (fold_ascii_case(e->d_name) != wanted) continue;
    // readdir promises no order, so the smallest name wins: "Song.mdd" over "song.mdd".
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  if (best.empty()) return nullptr;

  std::string path = dir + best;
  FILE* f = open_stream(path.c_str(), flags);
  if (f && opened) *opened = path;
  return f;
}

}  // namespace kelvo::internal
