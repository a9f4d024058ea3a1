// Placeholder until the command set lands.
#include "track/handlers.h"
#include "track/track_state.h"

CommandHandler command_set_handler(uint8_t) { return nullptr; }
void release_sounding_notes(ConversionContext&, TrackState&) {}
