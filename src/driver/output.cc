#include "driver/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/context.h"
#include "base/file_names.h"
#include "base/messages.h"
#include "base/report.h"

void build_mthd(uint8_t* header, int32_t chunk_count, int32_t division) {
  std::memcpy(header, "MThd", 4);
  put_be32(header + 4, 6);
  put_be16(header + 8, 1);
  header[10] = 0;
  header[11] = static_cast<uint8_t>(chunk_count);
  put_be16(header + 12, division);
}

// Writes header and chunks; false when any write transfers fewer bytes.
static bool write_all(FILE* f, const uint8_t* header, const TrackBuffer* mtrk, int32_t last) {
  if (std::fwrite(header, 1, kMthdBytes, f) != kMthdBytes) return false;
  for (int32_t k = 0; k <= last; ++k) {
    size_t n = static_cast<size_t>(chunk_length(mtrk[k].data)) + 8;
    if (std::fwrite(mtrk[k].data, 1, n, f) != n) return false;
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

static void write_directly(ConversionContext& ctx, const char* name, const uint8_t* header,
                           const TrackBuffer* mtrk, int32_t last) {
  FILE* f = std::fopen(name, "wb");
  if (!f) fatal(ctx, 1, "%s", msg::kOpenFailed);
  bool ok = write_all(f, header, mtrk, last);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) fatal(ctx, 1, "%s", msg::kWriteFailed);
}

void write_midi_file(ConversionContext& ctx, const char* output_name, const uint8_t* header,
                     const TrackBuffer* mtrk, int32_t last) {
  // A length field that does not fit its block would make the writer read
  // past the block; such a chunk is refused before anything is opened.
  for (int32_t k = 0; k <= last; ++k) {
    int64_t length = chunk_length(mtrk[k].data);
    if (length < 0 || length + 8 > mtrk[k].capacity) fatal(ctx, 1, msg::kChunkLengthBroken, k);
  }

  if (output_name[0] == '-') {
    bool ok = write_all(ctx.std_out, header, mtrk, last);
    // The caller owns the stream; flushing is as far as closing goes here.
    if (std::fflush(ctx.std_out) != 0 || std::ferror(ctx.std_out)) ok = false;
    if (!ok) fatal(ctx, 1, "%s", msg::kWriteFailed);
    return;
  }

  // A symbolic link stays a link: the file it points to is what is replaced.
  std::string target = output_name;
  struct stat st;
  bool exists = lstat(output_name, &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(output_name, resolved) || stat(resolved, &st) != 0) {
      // A dangling link: writing through it creates the file it names.
      write_directly(ctx, output_name, header, mtrk, last);
      return;
    }
    target = resolved;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    write_directly(ctx, output_name, header, mtrk, last);
    return;
  }

  std::string temp_name;
  FILE* f = create_temporary(target, temp_name);
  if (!f) fatal(ctx, 1, "%s", msg::kOpenFailed);
  // An existing destination keeps its permissions.
  if (exists) fchmod(fileno(f), st.st_mode & 07777);
  bool ok = write_all(f, header, mtrk, last);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    unlink(temp_name.c_str());
    fatal(ctx, 1, "%s", msg::kWriteFailed);
  }
  if (std::rename(temp_name.c_str(), target.c_str()) != 0) {
    unlink(temp_name.c_str());
    fatal(ctx, 1, "%s", msg::kOpenFailed);
  }
}
