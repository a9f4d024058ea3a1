/*
 * Derives the language and encoding of messages from the environment. read_locale reduces the
 * variables and the C library's codeset to a LocaleFacts, which style_for turns into a
 * MessageStyle. read_locale switches the whole process's locale while it runs and leaves it at
 * "C", so no other thread should use the locale meanwhile.
 */
#include "program/locale_style.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace kelvo::internal {

namespace {

const char* first_set(const char* const* names) {
  for (; *names; ++names) {
    const char* v = std::getenv(*names);
    // An empty variable counts as unset, so the search goes on to the next name.
    if (v && *v) return v;
  }
  return nullptr;
}

// "C", "POSIX", "C.UTF-8", "POSIX@x": the locale without a language.
bool is_plain_locale(const char* s) {
  for (const char* base : {"C", "POSIX"}) {
    size_t n = std::strlen(base);
    // The base must be followed by an end, "." or "@": "C.UTF-8" matches, "Cs" does not.
    if (std::strncmp(s, base, n) == 0 && (s[n] == '\0' || s[n] == '.' || s[n] == '@')) return true;
  }
  return false;
}

}  // namespace

Language language_of_setting(const char* setting) {
  if (plain_language(setting) || std::strncmp(setting, "ja", 2) == 0) return Language::kJapanese;
  return Language::kEnglish;
}

bool plain_language(const char* setting) { return !setting || !*setting || is_plain_locale(setting); }

MessageStyle style_for(const LocaleFacts& locale, bool terminal) {
  // Here locale.language is passed over, since language_of_setting answers Japanese for a plain
  // locale.
  if (locale.plain && !locale.utf8) {
    return terminal ? MessageStyle{Language::kEnglish, TextEncoding::kCp932} : MessageStyle{};
  }
  return MessageStyle{locale.language, locale.utf8 ? TextEncoding::kUtf8 : TextEncoding::kCp932};
}

bool is_utf8_codeset(const char* codeset) {
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
}

std::string codeset_of_name(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (!dot) return "";
  return std::string(dot + 1, std::strcspn(dot + 1, "@"));
}

LocaleFacts read_locale() {
  static const char* const kLanguageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", nullptr};
  static const char* const kCodesetVariables[] = {"LC_ALL", "LC_CTYPE", "LANG", nullptr};
  const char* setting = first_set(kLanguageVariables);
  bool utf8;
  if (setlocale(LC_ALL, "")) {
    // The codeset has to be read before the reset to "C" below, which would replace the user's.
    utf8 = is_utf8_codeset(nl_langinfo(CODESET));
  } else {
    // The named locale is not installed here: its name still says its codeset.
    const char* name = first_set(kCodesetVariables);
    utf8 = name && is_utf8_codeset(codeset_of_name(name).c_str());
  }
  setlocale(LC_ALL, "C");
  return LocaleFacts{language_of_setting(setting), plain_language(setting), utf8};
}

}  // namespace kelvo::internal
