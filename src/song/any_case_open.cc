#include "song/any_case_open.h"

#include <dirent.h>

#include <cstring>

namespace {

bool equal_ignoring_ascii_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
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
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  if (best.empty()) return nullptr;
  FILE* f = std::fopen((dir + best).c_str(), mode);
  if (f) opened = dir + best;
  return f;
}
