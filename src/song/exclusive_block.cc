// A block is split at every F7. Each message gets the status F0 whether or
// not it carried one, and the F7 stays in its data; a message cut off by the
// block's end simply has none.
#include "base/context.h"
#include "midi/emitters.h"
#include "song/conductor_events.h"

namespace kelvo::internal {

int64_t write_exclusive_block(ConversionContext& ctx, ChunkWriter& w, const ZmdImage& zmd, int64_t pos,
                              int32_t length, int32_t wait, int64_t& exclusive_time) {
  int64_t p = pos;
  int32_t remaining = length;
  do {
    int64_t start = p;
    bool leading_f0 = false;
    if (image_byte(zmd, p) == 0xF0) {
      ++p;
      leading_f0 = true;
    }
    int64_t first = p;
    while (image_byte(zmd, p) != 0xF7 && p - start < remaining) ++p;
    if (image_byte(zmd, p) == 0xF7) ++p;
    int32_t n = static_cast<int32_t>(p - first);

    reserve(ctx, w, 4 + 1 + 4 + n);
    w.pos += write_vlq(w.here(), wait);
    exclusive_time += wait;
    w.buffer.data[w.pos++] = 0xF0;
    w.pos += write_vlq(w.here(), n);
    for (int64_t i = first; i < p; ++i) w.buffer.data[w.pos++] = image_byte(zmd, i);

    remaining -= n + (leading_f0 ? 1 : 0);
  } while (remaining > 0);
  return p;
}

}  // namespace kelvo::internal
