// The message style a person at a terminal expects, from the locale of the
// environment as POSIX programs take it.
#pragma once

#include <string>

#include "base/messages.h"

namespace kelvo::internal {

// Language: the first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// decides; Japanese when it begins with "ja", is C or POSIX (with or without
// a codeset such as C.UTF-8), or when none is set; English otherwise.
// Encoding: UTF-8 when the locale's codeset is UTF-8, code page 932 otherwise.
// A C or POSIX locale (or none) without UTF-8 gets English: its terminal
// shows ASCII only. The process locale is left as "C": nothing else follows
// the locale.
MessageStyle locale_message_style();

// The parts, for tests. `setting` may be null (no variable set).
Language language_of_setting(const char* setting);
// True when the setting names no language: unset, empty, C or POSIX.
bool plain_language(const char* setting);
// The style from the setting's language, whether it names no language, and
// whether the codeset is UTF-8.
MessageStyle style_for_terminal(Language language, bool plain, bool utf8);
// True for "UTF-8" and "utf8" in any case.
bool is_utf8_codeset(const char* codeset);
// The codeset part of a locale name ("ja_JP.UTF-8@x" -> "UTF-8"), or "".
std::string codeset_of_name(const char* name);

}  // namespace kelvo::internal
