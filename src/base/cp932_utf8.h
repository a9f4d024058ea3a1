// Code page 932 (Shift_JIS as the songs' home system writes it) to UTF-8,
// for messages on a UTF-8 terminal and for UTF-8 text in the MIDI file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::internal {

// Appends `text` to `out` in UTF-8. A byte sequence that is not a character
// becomes U+FFFD: a lead byte whose second byte is missing or out of range
// alone, an undefined pair whole; a second byte below 80H is kept as the
// ASCII character it is.
void append_cp932_as_utf8(std::string& out, const uint8_t* text, size_t size);

std::string cp932_to_utf8(std::string_view text);

// Text that holds both: the well-formed UTF-8 characters (file names as
// typed) kept, every other stretch of bytes (a song's texts) read as code
// page 932.
std::string mixed_to_utf8(std::string_view text);

}  // namespace kelvo::internal
