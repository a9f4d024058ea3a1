// Reading: a regular file is measured and read in one piece; standard input,
// pipes and devices are read to their end in growing steps. Either way a
// file larger than the limit is given up as soon as that is known, so the
// memory held stays near the limit. Side files (signature, MDD) are opened
// without waiting and read only when they are regular files: a FIFO of
// their name would otherwise block the open until a writer came.
#include "program/posix_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/run.h"
#include "program/any_case.h"
#include "program/destination.h"
#include "program/locale_style.h"

namespace kelvo::internal {

namespace {

// Closes the file however the reading ends (running out of memory included).
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

// Reads up to `n` bytes, fewer only at the end of the file or on an error
// (errno tells it; 0 at the end).
size_t read_fully(int fd, uint8_t* to, size_t n, bool& failed) {
  size_t got = 0;
  while (got < n) {
    ssize_t step = read(fd, to + got, n - got);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) failed = true;
    if (step <= 0) break;
    got += static_cast<size_t>(step);
  }
  return got;
}

// The room doubles from 64 KiB until a doubling would pass half of the
// limit; then it grows once, to one byte past the limit. A stream longer
// than the limit is known as soon as it passes it, and at most the old and
// the new room (one and a half times the limit) are ever held.
// `read_up_to(to, n, failed)` reads as read_fully does.
template <typename ReadUpTo>
void read_stream(const ReadUpTo& read_up_to, int64_t limit, const ByteRoom& room, FileContents& file) {
  constexpr size_t kFirstRoom = 65536;
  const size_t most = static_cast<size_t>(limit) + 1;
  size_t stored = 0;
  bool failed = false;
  while (true) {
    size_t want = std::max(kFirstRoom, 2 * stored);
    if (want > most / 2) want = most;
    uint8_t* block = room(want);
    size_t step = want - stored;
    size_t got = read_up_to(block + stored, step, failed);
    stored += got;
    if (static_cast<int64_t>(stored) > limit) {
      file.status = ReadStatus::kTooLarge;
      return;
    }
    if (got < step) break;
  }
  file.size = stored;
  file.status = failed ? ReadStatus::kFailed : ReadStatus::kRead;
}

void read_measured(int fd, int64_t size, int64_t limit, const ByteRoom& room, FileContents& file) {
  if (size > limit) {
    file.status = ReadStatus::kTooLarge;
    return;
  }
  file.size = static_cast<size_t>(size);
  bool failed = false;
  size_t got = read_fully(fd, room(file.size), file.size, failed);
  file.status = got == file.size ? ReadStatus::kRead : ReadStatus::kFailed;
}

// The file `name` for `use` into `room`.
FileContents read_named(const std::string& name, FileUse use, int64_t limit, const ByteRoom& room) {
  FileContents file;
  const bool source = use == FileUse::kSource;
  OpenFile open{open_file_any_case(name.c_str(), source ? 0 : O_NONBLOCK, &file.opened)};
  if (open.fd < 0) {
    // A signature file that is there but closed to the program is told
    // about, not taken for none.
    if (use == FileUse::kSignature && errno != ENOENT && errno != ENOTDIR) {
      file.status = ReadStatus::kFailed;
      file.opened = name;
      file.error = errno;
    }
    return file;
  }
  struct stat st;
  bool known = fstat(open.fd, &st) == 0;
  bool regular = known && S_ISREG(st.st_mode);
  if (use == FileUse::kListedSource && known && !regular) {
    file.status = ReadStatus::kNotRegular;
    return file;
  }
  if (source ? !known || S_ISDIR(st.st_mode) : !regular) {
    file.opened.clear();
    return file;
  }
  file.status = ReadStatus::kFailed;
  errno = 0;
  if (regular) {
    read_measured(open.fd, st.st_size, limit, room, file);
  } else {
    const int fd = open.fd;
    read_stream([fd](uint8_t* to, size_t n, bool& failed) { return read_fully(fd, to, n, failed); }, limit, room,
                file);
  }
  return file;
}

}  // namespace

PosixHost::PosixHost(FILE* std_in, FILE* std_out, FILE* std_err)
    : std_in_(std_in), std_out_(std_out), std_err_(std_err), messages_(std_err) {
  // Messages appear as they are written.
  if (fileno(messages_) >= 0) std::setvbuf(messages_, nullptr, _IONBF, 0);
}

PosixHost::~PosixHost() {
  if (messages_owned_) std::fclose(messages_);
}

FileContents read_posix_file(const std::string& name, FileUse use, int64_t limit) {
  std::vector<uint8_t> bytes;
  FileContents file = read_named(name, use, limit, [&bytes](size_t size) {
    bytes.resize(size);
    return bytes.data();
  });
  if (file.status != ReadStatus::kTooLarge) {
    bytes.resize(file.size);
    file.bytes = std::move(bytes);
  }
  if (file.status == ReadStatus::kFailed) file.error = errno;
  return file;
}

FileContents PosixHost::read_file(const std::string& name, FileUse use, int64_t limit) {
  return read_posix_file(name, use, limit);
}

FileContents PosixHost::read_source(const std::string& name, int64_t limit, const ByteRoom& room) {
  if (name != "-") return read_named(name, FileUse::kSource, limit, room);
  FileContents file;
  // Standard input stays a stream: the caller may have read from it.
  FILE* in = std_in_;
  read_stream(
      [in](uint8_t* to, size_t n, bool& failed) {
        size_t got = std::fread(to, 1, n, in);
        if (got < n && std::ferror(in)) failed = true;
        return got;
      },
      limit, room, file);
  return file;
}

bool PosixHost::is_file(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixHost::is_device(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
}

bool PosixHost::is_directory(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

MessageStyle PosixHost::message_style() {
  if (!locale_) locale_ = read_locale();
  int fd = fileno(messages_);
  return style_for(*locale_, fd >= 0 && isatty(fd));
}

bool PosixHost::output_is_terminal() const {
  int fd = fileno(std_out_);
  return fd >= 0 && isatty(fd);
}

void PosixHost::write_messages(const char* bytes, size_t size) {
  if (std::fwrite(bytes, 1, size, messages_) == size && !std::ferror(messages_)) return;
  if (!message_failure_) message_failure_ = MessageFailure{messages_name_, std::strerror(errno)};
  std::clearerr(messages_);
}

void PosixHost::write_original_error(const char* bytes, size_t size) {
  std::fwrite(bytes, 1, size, std_err_);
  std::fflush(std_err_);
}

bool PosixHost::redirect_messages(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "w");
  if (!f) return false;
  std::setvbuf(f, nullptr, _IONBF, 0);
  if (messages_owned_) std::fclose(messages_);
  messages_ = f;
  messages_owned_ = true;
  messages_name_ = name;
  return true;
}

bool PosixHost::write_standard_output(BytePieces pieces) {
  bool ok = write_pieces(std_out_, pieces);
  // The caller owns the stream; flushing is as far as closing goes here.
  if (std::fflush(std_out_) != 0 || std::ferror(std_out_)) ok = false;
  return ok;
}

WriteStatus PosixHost::write_destination(const std::string& name, BytePieces pieces) {
  destination_error_ = 0;
  return write_destination_file(name, pieces, Temporary::kUnnamedWhereSupported, Links::kFollow,
                                &destination_error_);
}

bool PosixHost::same_file(const std::string& a, const std::string& b) {
  return same_file_of(a, b);
}

int run_program(int argc, char** argv, FILE* std_in, FILE* std_out, FILE* std_err) {
  PosixHost host(std_in, std_out, std_err);
  return run_conversion(host, argc, argv);
}

}  // namespace kelvo::internal
