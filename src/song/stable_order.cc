/*
 * Orders row indices, not the rows, by merging runs of doubling width back and forth between
 * `order` and one work array of equal length. The keys are only read.
 */
#include "song/stable_order.h"

#include "base/tracked_memory.h"

namespace kelvo::internal {

void stable_order(ConversionContext& ctx, const int64_t* keys, int32_t* order, int32_t count,
                  const char* tag) {
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  if (count < 2) return;
  int32_t* work = tracked_alloc_array<int32_t>(ctx, static_cast<size_t>(count), tag);
  int32_t* from = order;
  int32_t* to = work;
  // Bottom-up merge; ties take the left run first, which keeps table order.
  for (int32_t width = 1; width < count; width *= 2) {
    for (int32_t lo = 0; lo < count; lo += 2 * width) {
      int32_t mid = lo + width < count ? lo + width : count;
      int32_t hi = lo + 2 * width < count ? lo + 2 * width : count;
      int32_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) to[o++] = keys[from[b]] < keys[from[a]] ? from[b++] : from[a++];
      while (a < mid) to[o++] = from[a++];
      while (b < hi) to[o++] = from[b++];
    }
    int32_t* t = from;
    from = to;
    to = t;
  }
  // An odd number of passes leaves the result in the work array: two rows take one pass and are
  // copied back, three take two (widths 1 and 2) and are already in `order`.
  if (from != order) {
    for (int32_t i = 0; i < count; ++i) order[i] = from[i];
  }
  tracked_free(ctx, work, tag);
}

}  // namespace kelvo::internal
