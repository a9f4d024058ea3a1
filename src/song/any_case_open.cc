/*
 * Tries the path as written, and only if that fails scans its directory for a name that differs in
 * ASCII case alone. Only the last component is matched this way; the directory must be spelled as
 * on disk.
 */
#include "song/any_case_open.h"

#include <dirent.h>

#include <cstring>

namespace {

bool is_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

// Names are Shift_JIS: the second byte of a double-byte character may look
// like an ASCII letter and is compared exactly.
bool equal_ignoring_ascii_case(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && *y) {
    if (is_lead_byte(*x)) {
      if (*x != *y || x[1] != y[1]) return false;
      // Both names end after a lone lead byte; stepping two bytes would pass the terminator.
      if (!x[1]) return true;
      x += 2;
      y += 2;
      continue;
    }
    if (fold(*x) != fold(*y)) return false;
    ++x;
    ++y;
  }
  return *x == *y;
}

}  // namespace

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  // The slash stays, so dir + name is a full path again: "a/b" gives "a/".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

FILE* open_ignoring_case(const std::string& path, const char* mode, std::string& opened) {
  if (FILE* f = std::fopen(path.c_str(), mode)) {
    opened = path;
    return f;
  }
  std::string dir = directory_of(path);
  std::string base = path.substr(dir.size());
  if (base.empty()) return nullptr;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return nullptr;
  std::string best;
  while (dirent* e = readdir(d)) {
    if (!equal_ignoring_ascii_case(e->d_name, base.c_str())) continue;
    // readdir has no fixed order, so the smallest name in byte order is taken: "SONG" before
    // "Song". On failure, opened stays untouched.
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  if (best.empty()) return nullptr;
  FILE* f = std::fopen((dir + best).c_str(), mode);
  if (f) opened = dir + best;
  return f;
}
