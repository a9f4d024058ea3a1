#include "program/destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/file_names.h"

namespace kelvo::internal {

bool write_pieces(FILE* f, BytePieces pieces) {
  for (std::span<const uint8_t> piece : pieces) {
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return false;
  }
  return true;
}

// Creates a fresh temporary file next to `target` with the permissions a
// newly created file gets; null when the directory does not allow it.
static FILE* create_temporary(const std::string& target, std::string& temp_name) {
  std::string dir = directory_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = dir + ".kelvo-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    int fd = open(temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      FILE* f = fdopen(fd, "wb");
      if (!f) {
        close(fd);
        unlink(temp_name.c_str());
      }
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

static WriteStatus write_directly(const std::string& name, BytePieces pieces) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return WriteStatus::kOpenFailed;
  bool ok = write_pieces(f, pieces);
  if (std::fclose(f) != 0) ok = false;
  return ok ? WriteStatus::kWritten : WriteStatus::kWriteFailed;
}

WriteStatus write_destination_file(const std::string& name, BytePieces pieces) {
  std::string target = name;
  struct stat st;
  bool exists = lstat(name.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    // A dangling link: writing through it creates the file it names.
    if (!realpath(name.c_str(), resolved) || stat(resolved, &st) != 0) return write_directly(name, pieces);
    target = resolved;
  }
  if (exists && !S_ISREG(st.st_mode)) return write_directly(name, pieces);

  std::string temp_name;
  FILE* f = create_temporary(target, temp_name);
  if (!f) return WriteStatus::kOpenFailed;
  if (exists) fchmod(fileno(f), st.st_mode & 07777);
  bool ok = write_pieces(f, pieces);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    unlink(temp_name.c_str());
    return WriteStatus::kWriteFailed;
  }
  if (std::rename(temp_name.c_str(), target.c_str()) != 0) {
    unlink(temp_name.c_str());
    return WriteStatus::kOpenFailed;
  }
  return WriteStatus::kWritten;
}

}  // namespace kelvo::internal
