// The user-facing texts of the program, in code page 932. The readable
// (UTF-8) originals and the exit statuses are in messages.def.
#pragma once

namespace msg {
#define MSG(name, text) extern const char name[];
#include "base/messages.def"
#undef MSG
}  // namespace msg
