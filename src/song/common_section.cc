// Placeholder until the common section lands: an empty conductor track.
#include "song/common_section.h"

#include "driver/bytes.h"

TrackBuffer makecommon(ConversionContext&, const ZmdImage& zmd, TrackBuffer conductor, int32_t,
                       CommonResult&, int32_t&, int32_t, SignatureList&, const CopyrightText&,
                       const char*, int32_t& chunk_size, int32_t& end_offset) {
  int32_t p = 8;
  while (image_byte(zmd, p) != 0xFF) ++p;
  end_offset = p;
  uint8_t* d = conductor.data;
  d[0] = 'M'; d[1] = 'T'; d[2] = 'r'; d[3] = 'k';
  put_be32(d + 4, 4);
  d[8] = 0; d[9] = 0xFF; d[10] = 0x2F; d[11] = 0;
  chunk_size = 12;
  return conductor;
}
