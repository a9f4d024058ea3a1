// Reading a command's argument bytes at read_pos. Every read goes through
// image_byte, so a command cut off by the end of the file reads the 0xFF
// guard value instead of memory beyond it.
#pragma once

#include <cstdint>

#include "base/zmd_image.h"
#include "track/track_state.h"

namespace kelvo::internal {

inline uint8_t take_byte(TrackState& ts) { return image_byte(*ts.in->zmd, ts.read_pos++); }

inline uint16_t take_be16(TrackState& ts) {
  uint16_t v = image_be16(*ts.in->zmd, ts.read_pos);
  ts.read_pos += 2;
  return v;
}

}  // namespace kelvo::internal
