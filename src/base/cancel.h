// Cancelling a conversion from outside: the long loops (track commands,
// stepped clocks, the set-up section, the song passes) read the host's flag
// every so often, and a raised flag ends the conversion with status 13 and
// nothing written.
#pragma once

#include <atomic>

#include "base/context.h"

namespace kelvo::internal {

// Ends the conversion as cancelled.
[[noreturn, gnu::cold]] void conversion_cancelled(ConversionContext& ctx);

inline void check_cancel(ConversionContext& ctx) {
  if (ctx.cancel && ctx.cancel->load(std::memory_order_relaxed)) conversion_cancelled(ctx);
}

}  // namespace kelvo::internal
