/*
 * Expands one message table twice: into the named texts that callers pass, then into kForms, a row
 * per message with its other forms and its kind. Both lookups walk that array comparing addresses,
 * not characters, so a copy of a message's text is not recognised. kForms is built at compile
 * time, and with it the kinds taken from the English wording.
 */
#include "base/messages.h"

#include <cstring>

namespace kelvo::internal {

namespace msg {
#define MSG(name, japanese, japanese_utf8, english) extern const char name[]; const char name[] = japanese;
// The array has a name of its own so that the kForms row can hold the same pointer as the
// SplitMessage.
#define MSG_EN_ARGS(name, japanese, japanese_utf8, english) \
  static const char name##_japanese[] = japanese;          \
  extern const SplitMessage name;                          \
  const SplitMessage name{name##_japanese};
#define PROGRESS(name, japanese, japanese_utf8, english) extern const char name[]; const char name[] = japanese;
#define TEXT(name, text) extern const char name[]; const char name[] = text;
#include "messages_table.inc"
#undef TEXT
#undef PROGRESS
#undef MSG_EN_ARGS
#undef MSG
}  // namespace msg

namespace {

// Leading line feeds are skipped, so "\nError:" matches "Error:"; a text shorter than the word
// fails at its terminating NUL.
constexpr bool begins_with(const char* text, const char* word) {
  while (*text == '\n') ++text;
  for (; *word; ++word, ++text) {
    if (*text != *word) return false;
  }
  return true;
}

constexpr MessageKind kind_of(const char* english) {
  if (begins_with(english, "Error:")) return MessageKind::kError;
  if (begins_with(english, "Warning:")) return MessageKind::kWarning;
  return MessageKind::kNote;
}

#define MSG(name, japanese, japanese_utf8, english) {#name, msg::name, japanese_utf8, english, false, kind_of(english)},
#define MSG_EN_ARGS(name, japanese, japanese_utf8, english) \
  {#name, msg::name##_japanese, japanese_utf8, english, true, kind_of(english)},
#define PROGRESS(name, japanese, japanese_utf8, english) \
  {#name, msg::name, japanese_utf8, english, false, MessageKind::kProgress},
// Fixed texts get no row, so message_in returns them unchanged and message_kind gives kNote.
#define TEXT(name, text)
constexpr MessageForms kForms[] = {
#include "messages_table.inc"
};
#undef TEXT
#undef PROGRESS
#undef MSG_EN_ARGS
#undef MSG

}  // namespace

std::span<const MessageForms> message_forms() { return kForms; }

MessageKind message_kind(const char* text) {
  // A split message comes here already in the stream's form.
  for (const MessageForms& m : kForms) {
    if (m.japanese == text || m.english == text || m.japanese_utf8 == text) return m.kind;
  }
  return MessageKind::kNote;
}

const char* message_in(const char* text, Language language, TextEncoding encoding) {
  if (language == Language::kJapanese && encoding == TextEncoding::kCp932) return text;
  // Messages are found by their address: callers pass msg::kName itself.
  for (const MessageForms& m : kForms) {
    if (m.japanese != text) continue;
    if (language == Language::kEnglish) return m.english;
    // Only Japanese in UTF-8 is left here, as code page 932 returned before the scan.
    return m.japanese_utf8;
  }
  return text;
}

}  // namespace kelvo::internal
