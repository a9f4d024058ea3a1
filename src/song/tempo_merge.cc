// Placeholder until the tempo merge lands.
#include "song/song_passes.h"

void merge_tempo(ConversionContext&, TrackBuffer&, TempoTable&, const SyncTable&, uint8_t) {}
