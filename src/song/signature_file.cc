// Placeholder until the signature file lands.
#include "song/signature_file.h"

void read_signature_file(ConversionContext&, ConversionOptions, InstrumentNameTable&,
                         SignatureList&, CopyrightText&) {}
