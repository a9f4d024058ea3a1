// Placeholder until the interpreter lands: every track is End of Track.
#include "track/convert_track.h"

#include "driver/bytes.h"
#include "midi/emitters.h"

TrackBuffer convert_track(ConversionContext&, const ZmdImage&, TrackBuffer buffer,
                          int32_t& chunk_size, int32_t&, int32_t, int32_t, int32_t, int32_t,
                          int32_t, int32_t, int32_t, int32_t start_offset, int32_t, int32_t,
                          uint8_t, int32_t, const char*, SyncTable&, TempoTable&, MarkerTable&,
                          int32_t& loop_start_time, int32_t& loop_end_time, uint8_t) {
  uint8_t* d = buffer.data;
  d[0] = 'M'; d[1] = 'T'; d[2] = 'r'; d[3] = 'k';
  int n = 8 + write_vlq(d + 8, start_offset);
  d[n++] = 0xFF; d[n++] = 0x2F; d[n++] = 0;
  put_be32(d + 4, n - 8);
  chunk_size = n;
  loop_start_time = loop_end_time = 0;
  return buffer;
}
