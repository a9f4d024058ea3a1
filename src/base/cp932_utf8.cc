/*
 * Decodes code page 932 through two lookup tables into 16-bit characters and writes each as UTF-8.
 * cp932_to_utf8 hands its whole input to append_cp932_as_utf8, while mixed_to_utf8 first splits
 * its input: ASCII and well-formed UTF-8 are copied, and the stretches between go to that same
 * decoder. No error is returned; bytes that do not decode become U+FFFD and the scan goes on.
 */
#include "base/cp932_utf8.h"

namespace kelvo::internal {

namespace {

#include "cp932_table.inc"

constexpr uint16_t kReplacement = 0xFFFD;

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Three bytes are the most a 16-bit value needs: 3042H gives E3 81 82.
void append_utf8(std::string& out, uint16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void append_cp932_as_utf8(std::string& out, const uint8_t* text, size_t size) {
  size_t i = 0;
  while (i < size) {
    uint8_t b = text[i];
    if (!is_lead(b)) {
      append_utf8(out, kCp932Single[b]);
      i += 1;
      continue;
    }
    if (i + 1 >= size || !is_trail(text[i + 1])) {
      append_utf8(out, kReplacement);
      i += 1;
      continue;
    }
    uint8_t t = text[i + 1];
    // Rows join the two lead ranges, 81H-9FH as 0-30 and E0H-FCH as 31-59; columns close the gap
    // at 7FH, so 7EH is 62 and 80H is 63.
    int lead_index = b <= 0x9F ? b - 0x81 : b - 0xE0 + 31;
    int trail_index = t < 0x7F ? t - 0x40 : t - 0x41;
    uint16_t c = kCp932Double[lead_index][trail_index];
    append_utf8(out, c);
    // An undefined pair whose second byte is ASCII keeps that character.
    i += (c == kReplacement && t < 0x80) ? 1 : 2;
  }
}

// The length of the well-formed UTF-8 character at text[i] of more than one
// byte, or 0.
static size_t utf8_sequence(const uint8_t* text, size_t size, size_t i) {
  uint8_t b = text[i];
  size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  // Tested before the loop reads ahead, so a character cut off by the end counts as not UTF-8.
  if (n == 0 || i + n > size) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return 0;
  }
  uint8_t second = text[i + 1];
  if (b == 0xE0 && second < 0xA0) return 0;  // overlong
  if (b == 0xED && second > 0x9F) return 0;  // surrogates
  if (b == 0xF0 && second < 0x90) return 0;  // overlong
  if (b == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
  return n;
}

std::string mixed_to_utf8(std::string_view text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  std::string out;
  out.reserve(size + size / 2);
  size_t i = 0;
  while (i < size) {
    if (p[i] < 0x80) {
      out += static_cast<char>(p[i++]);
      continue;
    }
    // UTF-8 is tried first: C3 A9 stays one character, although code page 932 would read two
    // katakana there.
    if (size_t n = utf8_sequence(p, size, i)) {
      out.append(text.data() + i, n);
      i += n;
      continue;
    }
    // A stretch that is not UTF-8, up to the next ASCII byte or UTF-8
    // character, read as code page 932.
    size_t end = i + (is_lead(p[i]) ? 2 : 1);
    while (end < size && p[end] >= 0x80 && utf8_sequence(p, size, end) == 0) end += is_lead(p[end]) ? 2 : 1;
    // A lead byte at the very end steps one past size; clamped, it reaches the decoder without a
    // second byte and becomes U+FFFD.
    if (end > size) end = size;
    append_cp932_as_utf8(out, p + i, end - i);
    i = end;
  }
  return out;
}

std::string cp932_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  append_cp932_as_utf8(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return out;
}

}  // namespace kelvo::internal
