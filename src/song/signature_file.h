// The signature file: track names, copyright, time and key signatures.
#pragma once

#include "driver/options.h"
#include "song/song_data.h"

struct ConversionContext;

// Reads the -g file, or the source name with ".sig"; a missing file is not
// an error.
void read_signature_file(ConversionContext& ctx, ConversionOptions options,
                         InstrumentNameTable& names, SignatureList& signatures,
                         CopyrightText& copyright);
