// The message style the locale of the environment asks for, as POSIX
// programs take it, for a terminal and for anything else.
#pragma once

#include <string>

#include "base/messages.h"

namespace kelvo::internal {

// What the locale says about messages.
struct LocaleFacts {
  Language language = Language::kJapanese;
  bool plain = true;   // it names no language: unset, C or POSIX
  bool utf8 = false;   // its codeset is UTF-8
};

// Language: the first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// decides; Japanese when it begins with "ja", is C or POSIX (with or without
// a codeset such as C.UTF-8), or when none is set; English otherwise.
// UTF-8: the codeset of the installed locale, or, when the named locale is
// not installed here, the codeset its name gives. The process locale is
// left as "C": nothing else follows the locale.
LocaleFacts read_locale();

// The style of the messages bound for a terminal or anything else (a pipe,
// a file). Every destination follows the locale, but for one case: a locale
// that promises only ASCII (C or POSIX without UTF-8, or none) gets English
// on a terminal, where code page 932 would show as garbage, and elsewhere
// the byte-exact default, which a file or a program can hold.
MessageStyle style_for(const LocaleFacts& locale, bool terminal);

// The parts, for tests. `setting` may be null (no variable set).
Language language_of_setting(const char* setting);
// True when the setting names no language: unset, empty, C or POSIX.
bool plain_language(const char* setting);
// True for "UTF-8" and "utf8" in any case.
bool is_utf8_codeset(const char* codeset);
// The codeset part of a locale name ("ja_JP.UTF-8@x" -> "UTF-8"), or "".
std::string codeset_of_name(const char* name);

}  // namespace kelvo::internal
