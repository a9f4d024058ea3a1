/*
 * Takes exactly `size` bytes without looking for a NUL, and converts them only when
 * ctx.meta_text_utf8 is set.
 */
#include "base/meta_text.h"

#include "base/context.h"
#include "base/cp932_utf8.h"

namespace kelvo::internal {

std::string meta_text(const ConversionContext& ctx, const char* text, size_t size) {
  if (!ctx.meta_text_utf8) return std::string(text, size);
  return cp932_to_utf8(std::string_view(text, size));
}

}  // namespace kelvo::internal
