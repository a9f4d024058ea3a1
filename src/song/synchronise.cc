// Placeholder until synchronisation lands.
#include "song/song_passes.h"

void synchronise_tracks(ConversionContext&, TrackBuffer*, int32_t, SyncTable&, int32_t*) {}
