// Placeholder until the modulation commands land.
#include "track/handlers.h"

CommandHandler modulation_command_handler(uint8_t) { return nullptr; }
