// Stable ordering of table rows by a 64-bit key. Equal keys keep their table
// order, as a stable insertion sort would leave them, in O(n log n).
#pragma once

#include <cstdint>

namespace kelvo::internal {

struct ConversionContext;

// Fills order[0..count) with row indices sorted by keys (stable). Work memory
// is tracked under `tag`.
void stable_order(ConversionContext& ctx, const int64_t* keys, int32_t* order, int32_t count,
                  const char* tag);

}  // namespace kelvo::internal
