// The text of a meta event that comes from the song or the signature file
// (title, comments, copyright, track names): code page 932 as the song holds
// it, or UTF-8 when the run asks for it (--meta-text=utf-8).
#pragma once

#include <cstddef>
#include <string>

namespace kelvo::internal {

struct ConversionContext;

std::string meta_text(const ConversionContext& ctx, const char* text, size_t size);

}  // namespace kelvo::internal
