// Lines end in LF or CR LF. Each line is a comment, a key with its value, or
// ignored. Problems in a line are reported and the reading goes on with
// what was accepted; only a failure to read the file ends the conversion.
#include "song/signature_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/context.h"
#include "base/file_names.h"
#include "base/messages.h"
#include "base/host.h"
#include "base/report.h"

namespace kelvo::internal {

namespace {

constexpr int kLineBytes = 512;     // 511 bytes and the NUL; longer lines come in pieces
constexpr int64_t kNumberCap = int64_t{1} << 40;  // far above every limit, below overflow
constexpr int kMaxBar = 32767;
// A text this long is no signature file (and a device that never ends is
// not read forever).
const char kKeyLetters[] = "FCGDAEBb#m";

struct SignatureReader {
  ConversionContext& ctx;
  InstrumentNameTable& names;
  SignatureList& list;
  CopyrightText& copyright;
  const std::string& file_name;
  int names_used = 0;
  int pairs = 0;
};

bool starts_with(const char* p, const char* key) { return std::strncmp(p, key, std::strlen(key)) == 0; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

const char* skip_spaces(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

const char* read_digits(const char* p, int64_t& value) {
  value = 0;
  for (; is_digit(*p); ++p) {
    value = value * 10 + (*p - '0');
    if (value > kNumberCap) value = kNumberCap;
  }
  return p;
}

// Blanks, decimal digits (none gives 0), blanks.
const char* read_number(const char* p, int64_t& value) {
  p = read_digits(skip_blanks(p), value);
  return skip_blanks(p);
}

void drop_bar(SignatureReader& r) { r.list.words[2 * r.pairs] = -1; }

// Stores the bar of a new pair, or refuses the pair when the list is full.
bool store_bar(SignatureReader& r, int64_t bar) {
  if (r.pairs >= kSignaturePairs) {
    put_to(r.ctx.messages, msg::kSigTooManySettings);
    return false;
  }
  r.list.words[2 * r.pairs] = static_cast<int16_t>(bar);
  return true;
}

// A bar must fit its signed 16-bit word. Checked once the whole item has
// been read, so that a refused item leaves nothing behind.
bool bar_fits(SignatureReader& r, int64_t bar) {
  if (bar <= kMaxBar) return true;
  put_to(r.ctx.messages, msg::kSigBarTooLarge);
  drop_bar(r);
  return false;
}

void store_code(SignatureReader& r, int code) {
  r.list.words[2 * r.pairs + 1] = static_cast<int16_t>(code);
  r.list.words[2 * r.pairs + 2] = -1;
  r.pairs += 1;
}

// "bar = numerator / denominator" or "numerator / denominator" for bar 1.
// Returns where the parsing stopped.
const char* time_item(SignatureReader& r, const char* p) {
  int64_t number;
  p = read_number(p, number);
  if (*p != '=' && *p != '/') {
    put_to(r.ctx.messages, msg::kSigTimeFormatError);
    return p;
  }
  bool with_bar = *p == '=';
  int64_t bar = with_bar ? number : 1;
  if (!store_bar(r, bar)) return p;
  int64_t numerator = number;
  ++p;
  if (with_bar) {
    p = read_digits(skip_blanks(p), numerator);
    // Between a barred numerator and its '/' only spaces are skipped.
    p = skip_spaces(p);
    if (*p != '/') {
      put_to(r.ctx.messages, msg::kSigTimeFormatError);
      drop_bar(r);
      return p;
    }
    ++p;
  }
  int64_t denominator;
  p = read_number(p, denominator);
  if (*p != ',' && *p != '\n') {
    put_to(r.ctx.messages, msg::kSigTimeFormatError);
    drop_bar(r);
    return p;
  }
  int exponent = 0;
  for (int64_t d = denominator; d > 1; d /= 2) ++exponent;
  // The code has eight bits for the numerator and five for the exponent.
  if (numerator > 255 || exponent > 31) {
    put_to(r.ctx.messages, msg::kSigTimeOutOfRange);
    drop_bar(r);
    return p;
  }
  if (!bar_fits(r, bar)) return p;
  store_code(r, static_cast<int>((numerator * 32 + exponent) | 0x2000));
  return p;
}

// An optional "bar =", then key letters: code 14 (C major) moved by each
// letter, so that code = 2 x (sharps + 7) + minor.
const char* key_item(SignatureReader& r, const char* p) {
  int64_t number;
  p = read_number(p, number);
  bool with_bar = *p == '=';
  if (!with_bar && !is_letter(*p)) {
    put_to(r.ctx.messages, msg::kSigKeyFormatError);
    return p;
  }
  int64_t bar = with_bar ? number : 1;
  if (!store_bar(r, bar)) return p;
  if (with_bar) ++p;
  int code = 14;
  for (; *p; ++p) {
    const char* hit = std::strchr(kKeyLetters, *p);
    if (!hit) break;
    int k = static_cast<int>(hit - kKeyLetters);
    if (k <= 6) {
      code += 2 * k - 2;
    } else if (k == 7) {
      code -= 14;
    } else if (k == 8) {
      code += 14;
    } else {
      code -= 5;
      if (code < 0) put_to(r.ctx.messages, msg::kSigKeyUnsupported);
    }
  }
  if (bar_fits(r, bar)) store_code(r, code & ~0x6000);
  p = skip_blanks(p);
  if (*p != ',' && *p != '\n') put_to(r.ctx.messages, msg::kSigKeyFormatError);
  return p;
}

// Items separated by the character each item's parsing stopped at
// (normally ','), up to the newline.
void read_items(SignatureReader& r, const char* value, const char* (*item)(SignatureReader&, const char*)) {
  const char* p = value;
  for (;;) {
    p = item(r, p);
    if (*p == '\n' || *p == '\0') return;
    ++p;
  }
}

// The value up to the newline, cut to `limit` bytes; a value without its
// newline (a file's unended last line, or a piece of an over-long line) is
// refused.
bool copy_value(SignatureReader& r, const char* line, const char* value, char* out, size_t limit) {
  const char* end = std::strchr(value, '\n');
  if (!end) {
    print_to(r.ctx.messages, msg::kSigDataFormatError, song_text(r.ctx.messages, line).c_str());
    return false;
  }
  size_t n = static_cast<size_t>(end - value);
  if (n > limit) n = limit;
  std::memcpy(out, value, n);
  out[n] = '\0';
  return true;
}

void name_line(SignatureReader& r, const char* line, const char* value) {
  if (r.names_used >= kInstrumentSlots) {
    print_to(r.ctx.messages, msg::kSigTooManyNames, r.file_name.c_str());
    return;
  }
  if (!copy_value(r, line, value, r.names.slots[r.names_used], kInstrumentNameBytes - 1)) return;
  r.names_used += 1;
  if (r.names_used == kInstrumentSlots) print_to(r.ctx.messages, msg::kSigTooManyNames, r.file_name.c_str());
}

void handle_line(SignatureReader& r, char* text) {
  size_t len = std::strlen(text);
  if (len >= 2 && text[len - 2] == '\r' && text[len - 1] == '\n') {
    text[len - 2] = '\n';
    text[len - 1] = '\0';
  }
  const char* line = skip_blanks(text);
  if (*line == '*' || *line == '#' || *line == '/') return;
  if (starts_with(line, msg::kSigKeyName)) {
    name_line(r, line, line + std::strlen(msg::kSigKeyName));
  } else if (starts_with(line, msg::kSigKeyCopyright)) {
    copy_value(r, line, line + std::strlen(msg::kSigKeyCopyright), r.copyright.text, kCopyrightBytes);
  } else if (starts_with(line, msg::kSigKeyTime)) {
    read_items(r, line + std::strlen(msg::kSigKeyTime), time_item);
  } else if (starts_with(line, msg::kSigKeyKey)) {
    read_items(r, line + std::strlen(msg::kSigKeyKey), key_item);
  }
}

}  // namespace

std::string signature_file_name(const ConversionOptions& options) {
  const char* given = options.signature_name[0] ? options.signature_name : options.input_name;
  std::string name(given, strnlen(given, kNameCapacity));
  name.erase(extension_start(name.c_str()));
  return name + ".sig";
}

void read_signature_file(ConversionContext& ctx, ConversionOptions options, InstrumentNameTable& names,
                         SignatureList& signatures, CopyrightText& copyright) {
  const std::string name = signature_file_name(options);
  FileContents file = ctx.host.read_file(name, FileUse::kSignature, kMaxFileBytes);
  bool found = file.status != ReadStatus::kMissing;
  ctx.host.note_side_file(found ? file.opened : name, FileUse::kSignature, found);
  if (!found) return;
  // One that is there but cannot be read is said to be so, and the song
  // converts as without one.
  if (file.status == ReadStatus::kFailed) {
    print_to(ctx.messages, msg::kSigUnreadable, file.opened.c_str(), std::strerror(file.error != 0 ? file.error : EIO));
    return;
  }
  print_to(ctx.messages, msg::kSigReading, file.opened.c_str());
  if (file.status == ReadStatus::kTooLarge) fatal(ctx, 1, msg::kFileTooLarge, file.opened.c_str());
  SignatureReader r{ctx, names, signatures, copyright, file.opened};
  while (r.pairs < kSignaturePairs && signatures.words[2 * r.pairs] != -1) ++r.pairs;
  // Lines are taken in pieces of at most 511 bytes, each ending after its
  // LF when there is one; a NUL byte ends the text of its piece.
  const std::vector<uint8_t>& bytes = file.bytes;
  char text[kLineBytes];
  for (size_t start = 0; start < bytes.size();) {
    size_t n = 0;
    while (n < kLineBytes - 1 && start + n < bytes.size()) {
      if (bytes[start + n++] == '\n') break;
    }
    std::memcpy(text, bytes.data() + start, n);
    text[n] = '\0';
    handle_line(r, text);
    start += n;
  }
}

}  // namespace kelvo::internal
