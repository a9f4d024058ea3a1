// Placeholder until mark-region removal lands.
#include "song/song_passes.h"

void remove_marked_regions(ConversionContext&, TrackBuffer*, int32_t, MarkerTable&,
                           const SyncTable&) {}
