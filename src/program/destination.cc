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

// Writes everything and syncs; the file stays open. Written without a
// stream: opening and closing one takes the C library's lock of all
// streams, which threads writing many small files queue for.
bool write_synced(int fd, BytePieces pieces) {
  for (std::span<const uint8_t> piece : pieces) {
    size_t done = 0;
    while (done < piece.size()) {
      ssize_t n = write(fd, piece.data() + done, piece.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      done += static_cast<size_t>(n);
    }
  }
  // A file system that cannot sync says EINVAL; the bytes are written.
  return fsync(fd) == 0 || errno == EINVAL;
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
bool rename_temporary(const std::string& target, int& error) {
  SignalsHeld held;
  const char* temp = recorded_temporary();
  bool ok = std::rename(temp, target.c_str()) == 0;
  if (!ok) {
    error = errno;
    unlink(temp);
  }
  forget_temporary();
  return ok;
}

// The file the link `name` ends at through any chain of links, which need
// not exist; false for a chain that does not end.
bool resolve_links(const std::string& name, std::string& target) {
  std::string at = name;
  for (int step = 0; step < 40; ++step) {
    char text[PATH_MAX];
    ssize_t n = readlink(at.c_str(), text, sizeof text - 1);
    if (n < 0) return false;
    std::string next(text, static_cast<size_t>(n));
    if (next.empty() || next[0] != '/') next = directory_of(at) + next;
    struct stat st;
    if (lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = next;
      return true;
    }
    at = next;
  }
  errno = ELOOP;
  return false;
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

Unnamed write_unnamed(const std::string& target, const struct stat* existing, BytePieces pieces, int& error) {
  std::string dir = directory_of(target);
  int fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return Unnamed::kUnsupported;
  if (existing) fchmod(fd, existing->st_mode & 07777);
  // The name is given before the file is closed: it lives only as long as
  // it is open or named.
  if (!write_synced(fd, pieces)) {
    error = errno;
    close(fd);
    return Unnamed::kWriteFailed;
  }
  Unnamed result = Unnamed::kWritten;
  if (!existing && link_unnamed(fd, target.c_str())) {
    // Named at once: no other name ever existed.
  } else if (!existing && errno != EEXIST) {
    error = errno;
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
        error = errno;
        forget_temporary();
        if (error == EEXIST) continue;
        if (naming_unsupported(error)) result = Unnamed::kUnsupported;
        break;
      }
      result = rename_temporary(target, error) ? Unnamed::kWritten : Unnamed::kOpenFailed;
      break;
    }
  }
  close(fd);
  return result;
}
#else
Unnamed write_unnamed(const std::string&, const struct stat*, BytePieces, int&) { return Unnamed::kUnsupported; }
#endif

// Creates a fresh named temporary next to `target` with the permissions a
// newly created file gets, recorded for the signal handler; -1 when the
// directory does not allow it.
int create_temporary(const std::string& target, int& error) {
  std::string dir = directory_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporary_name(dir, attempt);
    SignalsHeld held;
    if (!record_temporary(temp.c_str())) return -1;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
    if (fd >= 0) return fd;
    forget_temporary();
    if (error != EEXIST) return -1;
  }
  return -1;
}

WriteStatus write_named(const std::string& target, const struct stat* existing, BytePieces pieces, int& error) {
  int fd = create_temporary(target, error);
  if (fd < 0) return WriteStatus::kOpenFailed;
  if (existing) fchmod(fd, existing->st_mode & 07777);
  bool ok = write_synced(fd, pieces);
  if (!ok) error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    SignalsHeld held;
    unlink(recorded_temporary());
    forget_temporary();
    return WriteStatus::kWriteFailed;
  }
  return rename_temporary(target, error) ? WriteStatus::kWritten : WriteStatus::kOpenFailed;
}

WriteStatus write_directly(const std::string& name, BytePieces pieces, int& error) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) {
    error = errno;
    return WriteStatus::kOpenFailed;
  }
  bool ok = write_pieces(f, pieces);
  if (!ok) error = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? WriteStatus::kWritten : WriteStatus::kWriteFailed;
}

}  // namespace

bool write_pieces(FILE* f, BytePieces pieces) {
  for (std::span<const uint8_t> piece : pieces) {
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return false;
  }
  return true;
}

WriteStatus write_destination_file(const std::string& name, BytePieces pieces, Temporary temporary, Links links,
                                   int* error) {
  int unused = 0;
  int& err = error ? *error : unused;
  err = 0;
  std::string target = name;
  struct stat st;
  bool exists = lstat(name.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    if (links == Links::kRefuse) return WriteStatus::kIsLink;
    // The temporary goes beside the file the link ends at, which a dangling
    // link's target becomes as a new file.
    if (!resolve_links(name, target)) {
      err = errno;
      return WriteStatus::kOpenFailed;
    }
    exists = lstat(target.c_str(), &st) == 0;
  }
  if (exists && !S_ISREG(st.st_mode)) return write_directly(name, pieces, err);

  CleanupHandlers handlers;
  const struct stat* existing = exists ? &st : nullptr;
  WriteStatus status = WriteStatus::kOpenFailed;
  Unnamed unnamed = temporary == Temporary::kUnnamedWhereSupported ? write_unnamed(target, existing, pieces, err)
                                                                   : Unnamed::kUnsupported;
  switch (unnamed) {
    case Unnamed::kWritten: status = WriteStatus::kWritten; break;
    case Unnamed::kOpenFailed: status = WriteStatus::kOpenFailed; break;
    case Unnamed::kWriteFailed: status = WriteStatus::kWriteFailed; break;
    case Unnamed::kUnsupported:
      err = 0;
      status = write_named(target, existing, pieces, err);
      break;
  }
  if (status == WriteStatus::kWritten) {
    err = 0;
    sync_directory(directory_of(target));
  }
  return status;
}

bool create_new_file(const std::string& name, BytePieces pieces) {
#ifdef O_TMPFILE
  const std::string dir = directory_of(name);
  int fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool made = write_synced(fd, pieces) && link_unnamed(fd, name.c_str());
  close(fd);
  if (made) sync_directory(dir);
  return made;
#else
  (void)name;
  (void)pieces;
  return false;
#endif
}

bool same_file_of(const std::string& a, const std::string& b) {
  // The second is most often a destination not yet there: asked first.
  struct stat sa, sb;
  return stat(b.c_str(), &sb) == 0 && stat(a.c_str(), &sa) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kelvo::internal
