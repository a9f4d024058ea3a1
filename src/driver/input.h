// ZMD input: the source and destination names, loading the file (or
// standard input) into a ZmdImage, the header and version checks, and the
// track table behind the common section.
#pragma once

#include <cstdint>

#include "base/options.h"
#include "base/zmd_image.h"

namespace kelvo::internal {

struct ConversionContext;

inline constexpr int kMaxZmdTracks = 79;
// The end given to the last track, beyond any image.
inline constexpr int32_t kLastTrackEnd = 0x2000000;

// Loads the source named by options.input_name (trying it with
// `source_ext` appended when the name itself does not exist) and completes
// both names: input_name becomes the name opened, output_name the final
// destination with `dest_ext`. An output_name that is an existing directory
// receives the source's base name with `dest_ext` inside it (standard input
// has no such name and is refused with status 11). Never returns without an
// image.
ZmdImage open_input(ConversionContext& ctx, ConversionOptions& options, const char* source_ext,
                    const char* dest_ext);

// The whole file `name` ("-" = standard input) as a fresh image ("zbuf"),
// or an image with null data when the file cannot be opened. `opened`
// receives the name actually opened (it may differ in ASCII case).
ZmdImage load_file(ConversionContext& ctx, const char* name, char* opened);

// The version byte (0..255) when the image starts with a ZMD header, else -1.
int check_magic(const ZmdImage& zmd);

// Refuses a non-ZMD image and Z-MUSIC V3 data (status 1) and warns about data
// of a modified driver.
void check_version(ConversionContext& ctx, int version, const char* input_name);

// The track table: rows k = 1..count (index 0 is the conductor's).
struct TrackTable {
  int32_t count = 0;
  int32_t track_pos[kMaxZmdTracks + 1] = {};
  int32_t channel_byte[kMaxZmdTracks + 1] = {};
  int32_t end_pos[kMaxZmdTracks + 1] = {};
};

// Reads the table that begins at the first even offset after `end_offset`
// (the 0xFF that ends the common section). A table that does not lie wholly
// inside the file, a negative count and more than 79 tracks are refused
// (status 1). A track whose data would start outside the file is warned
// about and made empty: it starts at the image's first guard byte.
void read_track_table(ConversionContext& ctx, const ZmdImage& zmd, int32_t end_offset,
                      TrackTable& table);

}  // namespace kelvo::internal
