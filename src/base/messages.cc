#include "base/messages.h"

namespace msg {
#define MSG(name, text) extern const char name[]; const char name[] = text;
#include "messages_table.inc"
#undef MSG
}  // namespace msg
