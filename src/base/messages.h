// The user-facing texts of the program. msg::kName is the Japanese text in
// code page 932, the form written by default; message_in gives the same
// message in another language or encoding. The readable (UTF-8) originals,
// both languages and the exit statuses are in messages.def.
#pragma once

#include <cstdint>
#include <span>

namespace kelvo::internal {

// A message whose English text takes arguments of its own (MSG_EN_ARGS in
// messages.def): its own type, so that it cannot be handed to the writers
// of ordinary messages by mistake; print_split passes each language its own
// set of arguments.
struct SplitMessage {
  const char* japanese;  // code page 932; message_in finds the other forms by it
};

namespace msg {
#define MSG(name, japanese, english) extern const char name[];
#define MSG_EN_ARGS(name, japanese, english) extern const SplitMessage name;
#define PROGRESS(name, japanese, english) extern const char name[];
#define TEXT(name, text) extern const char name[];
#include "base/messages.def"
#undef TEXT
#undef PROGRESS
#undef MSG_EN_ARGS
#undef MSG
}  // namespace msg

enum class Language : uint8_t { kJapanese, kEnglish };
enum class TextEncoding : uint8_t { kCp932, kUtf8 };

// How messages are written. The default is the byte-exact form programs and
// logs read: Japanese in code page 932.
struct MessageStyle {
  Language language = Language::kJapanese;
  TextEncoding encoding = TextEncoding::kCp932;
};

// What a message is: PROGRESS entries tell what the conversion is doing;
// the others are errors or warnings by their English text's first word, and
// notes otherwise.
enum class MessageKind : uint8_t { kProgress, kWarning, kError, kNote };

// One message in every form it is written in. The English text is ASCII and
// so the same in both encodings.
struct MessageForms {
  const char* name;  // "kBanner"
  const char* japanese;  // code page 932, the same pointer as msg::kName
  const char* japanese_utf8;
  const char* english;
  bool english_own_arguments;  // MSG_EN_ARGS: the English takes other arguments
  MessageKind kind;
};

// Every message (not the fixed TEXT entries), in the order of messages.def.
std::span<const MessageForms> message_forms();

// The kind of `text` when it is one of the messages in any of its forms
// (msg::kName, or a form message_in gave); kNote for any other text.
MessageKind message_kind(const char* text);

// True when `text` is one of the messages and a warning, in whatever
// language it is written.
inline bool is_warning(const char* text) { return message_kind(text) == MessageKind::kWarning; }

// `text` in the given language and encoding when it is one of the messages
// (passed as msg::kName); any other text comes back as it is.
const char* message_in(const char* text, Language language, TextEncoding encoding);

}  // namespace kelvo::internal
