/*
 * Walks the input once, taking a single byte or a lead and trail pair at each step, and looks up a
 * 16-bit code in one of two tables. Each code is appended as one to three UTF-8 bytes, so no
 * four-byte form is needed.
 */
#include "base/cp932_utf8.h"

namespace kelvo::internal {

namespace {

#include "cp932_table.inc"

constexpr uint16_t kReplacement = 0xFFFD;

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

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
    // Leads 81H-9FH give rows 0 to 30 and E0H-FCH rows 31 to 59, leaving no gap between 9FH and
    // E0H.
    int lead_index = b <= 0x9F ? b - 0x81 : b - 0xE0 + 31;
    // 7FH is no trail byte, so later columns close up by one: 7EH gives 62, 80H gives 63.
    int trail_index = t < 0x7F ? t - 0x40 : t - 0x41;
    uint16_t c = kCp932Double[lead_index][trail_index];
    append_utf8(out, c);
    // An undefined pair whose second byte is ASCII keeps that character.
    i += (c == kReplacement && t < 0x80) ? 1 : 2;
  }
}

std::string cp932_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  append_cp932_as_utf8(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return out;
}

}  // namespace kelvo::internal
