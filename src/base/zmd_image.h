// The loaded ZMD file: its bytes followed by four 0xFF guard bytes, in one
// tracked block (tag "zbuf").
#pragma once

#include <cstdint>

namespace kelvo::internal {

inline constexpr int kGuardBytes = 4;

struct ZmdImage {
  uint8_t* data = nullptr;  // size + kGuardBytes bytes
  int32_t size = 0;         // bytes of the file itself
};

// The one bounds check for reads of the image: a position outside the block
// reads as 0xFF, the byte that ends the common section and every track, so a
// reader that runs off a damaged file stops instead of reading past it.
inline uint8_t image_byte(const ZmdImage& img, int64_t pos) {
  if (pos < 0 || pos >= static_cast<int64_t>(img.size) + kGuardBytes) return 0xFF;
  return img.data[pos];
}
inline uint16_t image_be16(const ZmdImage& img, int64_t pos) {
  return static_cast<uint16_t>((image_byte(img, pos) << 8) | image_byte(img, pos + 1));
}

}  // namespace kelvo::internal
