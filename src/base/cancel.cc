/*
 * Ends a cancelled conversion with a fatal message and status 13.
 */
#include "base/cancel.h"

#include "base/messages.h"
#include "base/report.h"

namespace kelvo::internal {

void conversion_cancelled(ConversionContext& ctx) { fatal_message(ctx, 13, msg::kConversionCancelled); }

}  // namespace kelvo::internal
