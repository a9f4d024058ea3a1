// File-name rules shared by every reader: Shift_JIS-aware scanning, the
// extension rule, and the case folding by which a file whose name differs
// only in ASCII case is found.
//
// Names are byte strings. A name that is valid UTF-8 and holds multi-byte
// characters is scanned byte by byte (no UTF-8 byte of a multi-byte
// character is ASCII); any other name is scanned as Shift_JIS, where the
// second byte of a double-byte character is never taken for ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo::internal {

// Shift_JIS lead bytes: 81H-9FH and E0H-FCH.
bool is_sjis_lead(uint8_t b);

// True when the name is valid UTF-8 and holds at least one multi-byte
// character.
bool is_multibyte_utf8(const char* name);

// Offset of the first byte after the last directory separator ("\" or "/"),
// 0 when there is none.
size_t directory_part_length(const char* name);

// Offset where the extension starts: the last "." of the file name after
// the directory part, at the file name's second byte or later;
// strlen(name) when there is none. Dots in directory names never count.
size_t extension_start(const char* name);

// The directory part of `path` with its trailing "/", or "" for the current
// directory.
std::string directory_of(const std::string& path);

// The name with ASCII letters lowered, outside double-byte characters: two
// names that differ only in ASCII case fold to the same text.
std::string fold_ascii_case(const char* name);

}  // namespace kelvo::internal
