// The signature file: track names, copyright, time and key signatures.
#pragma once

#include <string>

#include "base/options.h"
#include "song/song_data.h"

namespace kelvo::internal {

struct ConversionContext;

// Reads the -g file, or the source name with ".sig" (found in another ASCII
// case too); a missing file is not an error. The name slots must already be
// allocated; the list and the copyright are appended to and replaced.
void read_signature_file(ConversionContext& ctx, ConversionOptions options,
                         InstrumentNameTable& names, SignatureList& signatures,
                         CopyrightText& copyright);

// The -g name, or else the source name, with its extension replaced by
// (or extended with) ".sig".
std::string signature_file_name(const ConversionOptions& options);

}  // namespace kelvo::internal
