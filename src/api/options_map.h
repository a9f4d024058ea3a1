// The library's typed options and the conversion's own record, both ways.
#pragma once

#include "base/options.h"
#include "kelvo/kelvo.h"

namespace kelvo::internal {

// The settings of `options` (names aside). The first numeric field outside
// the range of its switch is noted in `refused`, for the conversion to
// refuse.
ConversionOptions to_conversion_options(const kelvo::Options& options);

// The typed options that `options` stands for; the signature name from its
// field.
kelvo::Options to_typed_options(const ConversionOptions& options);

}  // namespace kelvo::internal
