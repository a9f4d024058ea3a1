// The new contents never show under a name before they are complete. Where
// the kernel allows it they go into an unnamed file in the destination's
// directory (O_TMPFILE), which is named only once written and synced, so
// that nothing is left behind even by SIGKILL or a crash. Elsewhere they go
// into a named temporary beside the destination, which SIGINT, SIGTERM,
// SIGHUP and SIGPIPE remove before the program ends by that signal. The
// signals are held while a temporary's name is created, renamed or
// removed, so that the record of it is always right.
#include "program/destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_names.h"
#include "program/signal_cleanup.h"

namespace kelvo::internal {

namespace {

// Writes everything, flushes and syncs; the stream stays open.
bool write_synced(FILE* f, BytePieces pieces) {
  if (!write_pieces(f, pieces) || std::fflush(f) != 0) return false;
  // A file system that cannot sync says EINVAL; the bytes are written.
  return fsync(fileno(f)) == 0 || errno == EINVAL;
}

// Makes a rename in the directory last across a power loss.
void sync_directory(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The temporary name of the given attempt beside the destination.
std::string temporary_name(const std::string& dir, int attempt) {
  return dir + ".kelvo-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

// Renames the recorded temporary over `target`; removes it when that fails.
bool rename_temporary(const std::string& target) {
  SignalsHeld held;
  const char* temp = recorded_temporary();
  bool ok = std::rename(temp, target.c_str()) == 0;
  if (!ok) unlink(temp);
  forget_temporary();
  return ok;
}

enum class Unnamed { kWritten, kOpenFailed, kWriteFailed, kUnsupported };

#ifdef O_TMPFILE
// The errors of a kernel or file system that cannot name an unnamed file.
bool naming_unsupported(int error) { return error == ENOENT || error == EPERM || error == EOPNOTSUPP; }

// Links the unnamed file `fd` to `path`; errno tells why not.
bool link_unnamed(int fd, const char* path) {
  char own[64];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, own, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc, the privileged form.
  if (errno != ENOENT) return false;
  return linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0;
}

Unnamed write_unnamed(const std::string& target, const struct stat* existing, BytePieces pieces) {
  std::string dir = directory_of(target);
  int fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return Unnamed::kUnsupported;
  if (existing) fchmod(fd, existing->st_mode & 07777);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    return Unnamed::kUnsupported;
  }
  // The name is given before the stream is closed: the file lives only as
  // long as it is open or named.
  if (!write_synced(f, pieces)) {
    std::fclose(f);
    return Unnamed::kWriteFailed;
  }
  Unnamed result = Unnamed::kWritten;
  if (!existing && link_unnamed(fd, target.c_str())) {
    // Named at once: no other name ever existed.
  } else if (!existing && errno != EEXIST) {
    result = naming_unsupported(errno) ? Unnamed::kUnsupported : Unnamed::kOpenFailed;
  } else {
    // An existing file is replaced by a rename, which needs a second name
    // for a moment; the signals wait until it is gone again.
    result = Unnamed::kOpenFailed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = temporary_name(dir, attempt);
      SignalsHeld held;
      if (!record_temporary(temp.c_str())) break;
      if (!link_unnamed(fd, temp.c_str())) {
        forget_temporary();
        if (errno == EEXIST) continue;
        if (naming_unsupported(errno)) result = Unnamed::kUnsupported;
        break;
      }
      result = rename_temporary(target) ? Unnamed::kWritten : Unnamed::kOpenFailed;
      break;
    }
  }
  std::fclose(f);
  return result;
}
#else
Unnamed write_unnamed(const std::string&, const struct stat*, BytePieces) { return Unnamed::kUnsupported; }
#endif

// Creates a fresh named temporary next to `target` with the permissions a
// newly created file gets, recorded for the signal handler; null when the
// directory does not allow it.
FILE* create_temporary(const std::string& target) {
  std::string dir = directory_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporary_name(dir, attempt);
    SignalsHeld held;
    if (!record_temporary(temp.c_str())) return nullptr;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      FILE* f = fdopen(fd, "wb");
      if (f) return f;
      close(fd);
      unlink(temp.c_str());
    }
    forget_temporary();
    if (fd >= 0 || errno != EEXIST) return nullptr;
  }
  return nullptr;
}

WriteStatus write_named(const std::string& target, const struct stat* existing, BytePieces pieces) {
  FILE* f = create_temporary(target);
  if (!f) return WriteStatus::kOpenFailed;
  if (existing) fchmod(fileno(f), existing->st_mode & 07777);
  bool ok = write_synced(f, pieces);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    SignalsHeld held;
    unlink(recorded_temporary());
    forget_temporary();
    return WriteStatus::kWriteFailed;
  }
  return rename_temporary(target) ? WriteStatus::kWritten : WriteStatus::kOpenFailed;
}

WriteStatus write_directly(const std::string& name, BytePieces pieces) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return WriteStatus::kOpenFailed;
  bool ok = write_pieces(f, pieces);
  if (std::fclose(f) != 0) ok = false;
  return ok ? WriteStatus::kWritten : WriteStatus::kWriteFailed;
}

}  // namespace

bool write_pieces(FILE* f, BytePieces pieces) {
  for (std::span<const uint8_t> piece : pieces) {
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return false;
  }
  return true;
}

WriteStatus write_destination_file(const std::string& name, BytePieces pieces, Temporary temporary) {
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

  CleanupHandlers handlers;
  const struct stat* existing = exists ? &st : nullptr;
  WriteStatus status = WriteStatus::kOpenFailed;
  Unnamed unnamed = temporary == Temporary::kUnnamedWhereSupported ? write_unnamed(target, existing, pieces)
                                                                   : Unnamed::kUnsupported;
  switch (unnamed) {
    case Unnamed::kWritten: status = WriteStatus::kWritten; break;
    case Unnamed::kOpenFailed: status = WriteStatus::kOpenFailed; break;
    case Unnamed::kWriteFailed: status = WriteStatus::kWriteFailed; break;
    case Unnamed::kUnsupported: status = write_named(target, existing, pieces); break;
  }
  if (status == WriteStatus::kWritten) sync_directory(directory_of(target));
  return status;
}

}  // namespace kelvo::internal
