#include "base/file_names.h"

#include <cstring>

namespace kelvo::internal {

bool is_sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

bool is_multibyte_utf8(const char* name) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(name);
  bool multibyte = false;
  while (*p) {
    uint8_t b = *p;
    int follow;
    uint32_t min;
    if (b < 0x80) {
      ++p;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      follow = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      follow = 2, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      follow = 3, min = 0x10000;
    } else {
      return false;
    }
    uint32_t cp = b & (0x3F >> follow);
    for (int i = 1; i <= follow; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    multibyte = true;
    p += follow + 1;
  }
  return multibyte;
}

// Length of the character at name[i]: 2 for a Shift_JIS double-byte
// character (when the name is scanned as Shift_JIS), else 1.
static size_t char_length(const char* name, size_t i, bool utf8) {
  if (!utf8 && is_sjis_lead(static_cast<uint8_t>(name[i])) && name[i + 1] != '\0') return 2;
  return 1;
}

size_t directory_part_length(const char* name) {
  bool utf8 = is_multibyte_utf8(name);
  size_t after_last = 0;
  for (size_t i = 0; name[i] != '\0';) {
    size_t n = char_length(name, i, utf8);
    if (n == 1 && (name[i] == '\\' || name[i] == '/')) after_last = i + 1;
    i += n;
  }
  return after_last;
}

size_t extension_start(const char* name) {
  size_t len = std::strlen(name);
  // A dot in a directory name is never an extension: on POSIX directories
  // often hold dots, and cutting there names a file the user never gave.
  // No Shift_JIS second byte is a ".", so the scan needs no character steps.
  size_t base = directory_part_length(name);
  for (size_t i = len; i > base + 1; --i) {
    if (name[i - 1] == '.') return i - 1;
  }
  return len;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fold_ascii_case(const char* name) {
  bool utf8 = is_multibyte_utf8(name);
  std::string out(name);
  for (size_t i = 0; i < out.size();) {
    size_t n = char_length(name, i, utf8);
    if (n == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    i += n;
  }
  return out;
}

}  // namespace kelvo::internal
