/*
 * Expands one message table twice: first into the Japanese strings themselves, then into kForms,
 * whose rows point at those same arrays. Both lookups walk kForms comparing addresses, so a copy
 * of a message with equal characters is not found.
 */
#include "base/messages.h"

#include <cstring>

namespace kelvo::internal {

namespace msg {
#define MSG(name, japanese, japanese_utf8, english) extern const char name[]; const char name[] = japanese;
// The array stays private to this file; others see only the SplitMessage that wraps its address.
#define MSG_EN_ARGS(name, japanese, japanese_utf8, english) \
  static const char name##_japanese[] = japanese;          \
  extern const SplitMessage name;                          \
  const SplitMessage name{name##_japanese};
#define TEXT(name, text) extern const char name[]; const char name[] = text;
#include "messages_table.inc"
#undef TEXT
#undef MSG_EN_ARGS
#undef MSG
}  // namespace msg

namespace {

#define MSG(name, japanese, japanese_utf8, english) {#name, msg::name, japanese_utf8, english, false},
#define MSG_EN_ARGS(name, japanese, japanese_utf8, english) \
  {#name, msg::name##_japanese, japanese_utf8, english, true},
// TEXT entries get no row, so is_warning is false for them and message_in returns them unchanged.
#define TEXT(name, text)
constexpr MessageForms kForms[] = {
#include "messages_table.inc"
};
#undef TEXT
#undef MSG_EN_ARGS
#undef MSG

}  // namespace

std::span<const MessageForms> message_forms() { return kForms; }

bool is_warning(const char* text) {
  for (const MessageForms& m : kForms) {
    if (m.japanese != text) continue;
    const char* english = m.english;
    while (*english == '\n') ++english;
    return std::strncmp(english, "Warning:", 8) == 0;
  }
  return false;
}

const char* message_in(const char* text, Language language, TextEncoding encoding) {
  // The default style needs no search.
  if (language == Language::kJapanese && encoding == TextEncoding::kCp932) return text;
  // Messages are found by their address: callers pass msg::kName itself.
  for (const MessageForms& m : kForms) {
    if (m.japanese != text) continue;
    // English is chosen before the encoding matters.
    if (language == Language::kEnglish) return m.english;
    return m.japanese_utf8;
  }
  return text;
}

}  // namespace kelvo::internal
