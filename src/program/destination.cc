// The new contents never show under a name before they are complete. Where
// the kernel allows it they go into an unnamed file in the destination's
// directory (O_TMPFILE), which is named only once written and synced, so
// that nothing is left behind even by SIGKILL or a crash. Elsewhere they go
// into a named temporary beside the destination, which SIGINT, SIGTERM,
// SIGHUP and SIGPIPE remove before the program ends by that signal.
//
// A signal handler can reach static storage only: the temporary's name
// lives there, written in full before the file is created, and the signals
// are blocked while the file is created or renamed and the record changed.
#include "program/destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_names.h"

namespace kelvo::internal {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

// The named temporary that exists now, if any.
struct PendingTemporary {
  char name[PATH_MAX + 64];
  volatile sig_atomic_t armed;
};
PendingTemporary pending_temporary;

extern "C" void remove_temporary_and_end(int signal_number) {
  if (pending_temporary.armed) unlink(pending_temporary.name);
  // SA_RESETHAND has put back the default action; the signal raised again
  // is delivered when the handler returns and ends the process with it.
  raise(signal_number);
}

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

// The handlers, installed for as long as a destination is being written;
// a signal the process ignores stays ignored.
class CleanupHandlers {
 public:
  CleanupHandlers() {
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_end;
    action.sa_mask = cleanup_signal_set();
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < kSignalCount; ++i) {
      installed_[i] = sigaction(kCleanupSignals[i], nullptr, &previous_[i]) == 0 &&
                      previous_[i].sa_handler != SIG_IGN &&
                      sigaction(kCleanupSignals[i], &action, nullptr) == 0;
    }
  }
  ~CleanupHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
      if (installed_[i]) sigaction(kCleanupSignals[i], &previous_[i], nullptr);
    }
  }
  CleanupHandlers(const CleanupHandlers&) = delete;
  CleanupHandlers& operator=(const CleanupHandlers&) = delete;

 private:
  struct sigaction previous_[kSignalCount];
  bool installed_[kSignalCount];
};

// Holds the cleanup signals back for a step that must not be cut in two.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set = cleanup_signal_set();
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Writes everything, flushes and syncs; closes the stream in any case.
bool write_and_sync(FILE* f, BytePieces pieces) {
  bool ok = write_pieces(f, pieces) && std::fflush(f) == 0;
  // A file system that cannot sync says EINVAL; the bytes are written.
  if (ok && fsync(fileno(f)) != 0 && errno != EINVAL) ok = false;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

// Makes a rename in the directory last across a power loss.
void sync_directory(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Puts the next free temporary name beside `target` into the pending record.
void prepare_temporary_name(const std::string& dir, int attempt) {
  std::snprintf(pending_temporary.name, sizeof pending_temporary.name, "%s.kelvo-%ld-%d.tmp", dir.c_str(),
                static_cast<long>(getpid()), attempt);
}

// Renames the pending temporary over `target`; removes it when that fails.
bool rename_temporary(const std::string& target) {
  SignalsHeld held;
  bool ok = std::rename(pending_temporary.name, target.c_str()) == 0;
  if (!ok) unlink(pending_temporary.name);
  pending_temporary.armed = 0;
  return ok;
}

enum class Unnamed { kWritten, kOpenFailed, kWriteFailed, kUnsupported };

#ifdef O_TMPFILE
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
  bool ok = write_pieces(f, pieces) && std::fflush(f) == 0;
  if (ok && fsync(fd) != 0 && errno != EINVAL) ok = false;
  if (!ok) {
    std::fclose(f);
    return Unnamed::kWriteFailed;
  }
  Unnamed result = Unnamed::kWritten;
  if (!existing && link_unnamed(fd, target.c_str())) {
    // Named at once: no other name ever existed.
  } else if (!existing && errno != EEXIST) {
    result = errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP ? Unnamed::kUnsupported : Unnamed::kOpenFailed;
  } else {
    // An existing file is replaced by a rename, which needs a second name
    // for a moment; the signals wait until it is gone again.
    result = Unnamed::kOpenFailed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      prepare_temporary_name(dir, attempt);
      SignalsHeld held;
      if (!link_unnamed(fd, pending_temporary.name)) {
        if (errno == EEXIST) continue;
        if (errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP) result = Unnamed::kUnsupported;
        break;
      }
      pending_temporary.armed = 1;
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
    prepare_temporary_name(dir, attempt);
    SignalsHeld held;
    int fd = open(pending_temporary.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      FILE* f = fdopen(fd, "wb");
      if (!f) {
        close(fd);
        unlink(pending_temporary.name);
        return nullptr;
      }
      pending_temporary.armed = 1;
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

WriteStatus write_named(const std::string& target, const struct stat* existing, BytePieces pieces) {
  FILE* f = create_temporary(target);
  if (!f) return WriteStatus::kOpenFailed;
  if (existing) fchmod(fileno(f), existing->st_mode & 07777);
  if (!write_and_sync(f, pieces)) {
    SignalsHeld held;
    unlink(pending_temporary.name);
    pending_temporary.armed = 0;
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
