// Names: the scratch text is sized from the longer of the two names; only
// names that fit the 2048-byte option fields are copied back into them.
#include "driver/input.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/context.h"
#include "base/file_names.h"
#include "base/host.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"

namespace kelvo::internal {

static void copy_name(ConversionContext& ctx, char* field, const char* name) {
  size_t n = std::strlen(name);
  if (n >= static_cast<size_t>(kNameCapacity)) fatal_message(ctx, 1, msg::kNameTooLong);
  std::memcpy(field, name, n + 1);
}

ZmdImage open_input(ConversionContext& ctx, ConversionOptions& options, const char* source_ext,
                    const char* dest_ext) {
  size_t longest = std::max(std::strlen(options.input_name), std::strlen(options.output_name));
  char* scratch = static_cast<char*>(tracked_alloc(ctx, longest + 16, "filename_ext"));
  std::strcpy(scratch, options.input_name);

  // Only "-" itself is standard input: any other name that begins with "-"
  // came after "--" and is a file.
  if (std::strcmp(options.input_name, "-") == 0 && options.output_name[0] == '\0')
    fatal_message(ctx, 11, msg::kNoDestination);
  bool had_output = options.output_name[0] != '\0';
  // An existing directory takes the file under the source's own name, as
  // cp does. A name beginning with "-" stays standard output.
  bool into_directory =
      had_output && options.output_name[0] != '-' && ctx.host.is_directory(options.output_name);
  // Standard input has no name to give a file inside a directory.
  if (into_directory && std::strcmp(options.input_name, "-") == 0)
    fatal(ctx, 11, msg::kDestinationIsDirectory, options.output_name);

  ZmdImage zmd = load_file(ctx, scratch, scratch);
  if (!zmd.data) {
    std::strcat(scratch, source_ext);
    zmd = load_file(ctx, scratch, scratch);
    if (!zmd.data && ctx.host.is_directory(options.input_name))
      fatal(ctx, 1, msg::kSourceIsDirectory, options.input_name);
    if (!zmd.data) fatal(ctx, 1, msg::kFileNotFound, options.input_name);
  }
  copy_name(ctx, options.input_name, scratch);

  // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written as named:
  // with the extension replaced it would name a new regular file instead.
  bool as_named = had_output && !into_directory && ctx.host.is_device(options.output_name);
  bool own_name = !had_output || into_directory;
  if (!own_name) std::strcpy(scratch, options.output_name);
  if (!as_named) {
    scratch[extension_start(scratch)] = '\0';
    std::strcat(scratch, dest_ext);
  }
  if (own_name) {
    size_t dir = directory_part_length(scratch);
    std::memmove(scratch, scratch + dir, std::strlen(scratch + dir) + 1);
    // A destination that begins with "-" is standard output; one taken from
    // a source such as "-x.zmd" is the file -x.MID, so it is named through
    // the current directory. The scratch text has room for the two bytes.
    if (scratch[0] == '-') {
      std::memmove(scratch + 2, scratch, std::strlen(scratch) + 1);
      std::memcpy(scratch, "./", 2);
    }
  }
  if (into_directory) {
    std::string inside = options.output_name;
    if (inside.back() != '/') inside += '/';
    inside += scratch;
    copy_name(ctx, options.output_name, inside.c_str());
  } else {
    copy_name(ctx, options.output_name, scratch);
  }
  tracked_free(ctx, scratch, "filename_ext");
  return zmd;
}

ZmdImage load_file(ConversionContext& ctx, const char* name, char* opened) {
  // The host reads the file straight into the image's block ("zbuf"), which
  // grows as it asks; the guard bytes then go behind what it read.
  uint8_t* block = nullptr;
  const ByteRoom room = [&ctx, &block](size_t size) {
    void* grown = block ? tracked_realloc(ctx, block, size + kGuardBytes, "zbuf")
                        : tracked_alloc(ctx, size + kGuardBytes, "zbuf");
    block = static_cast<uint8_t*>(grown);
    return block;
  };
  FileContents file = ctx.host.read_source(name, kMaxFileBytes, room);
  if (file.status == ReadStatus::kMissing) return ZmdImage{};
  std::strcpy(opened, std::strcmp(name, "-") == 0 ? "-" : file.opened.c_str());
  if (file.status == ReadStatus::kTooLarge) fatal(ctx, 1, msg::kFileTooLarge, opened);
  if (file.status == ReadStatus::kFailed) fatal(ctx, 4, msg::kReadError, opened);
  // A stream's last room may be larger than what it held.
  ZmdImage zmd;
  zmd.size = static_cast<int32_t>(file.size);
  room(file.size);
  zmd.data = block;
  std::memset(zmd.data + zmd.size, 0xFF, kGuardBytes);
  return zmd;
}

int check_magic(const ZmdImage& zmd) {
  static const char kMagic[] = "ZmuSiC";
  for (uint8_t first : {uint8_t{0x10}, uint8_t{0x1A}}) {
    bool match = image_byte(zmd, 0) == first;
    for (int i = 0; match && i < 6; ++i) match = image_byte(zmd, 1 + i) == static_cast<uint8_t>(kMagic[i]);
    if (match) return image_byte(zmd, 7);
  }
  return -1;
}

void check_version(ConversionContext& ctx, int version, const char* input_name) {
  if (version < 0) fatal(ctx, 1, msg::kNotZmd, input_name);
  if (version / 16 == 3) fatal_message(ctx, 1, msg::kZmusicV3);
  if (version / 16 == 15) put_to(ctx.messages, msg::kModifiedDriver);
}

void read_track_table(ConversionContext& ctx, const ZmdImage& zmd, int32_t end_offset,
                      TrackTable& table) {
  int64_t p = static_cast<int64_t>(end_offset) + 1;
  if (end_offset % 2 == 0) p += 1;
  // The table itself must be part of the file; guard bytes do not count.
  if (p < 0 || p + 2 > zmd.size) fatal_message(ctx, 1, msg::kBadTrackTable);
  int32_t n = get_be16(zmd.data + p);
  p += 2;
  if (n < 0) fatal(ctx, 1, msg::kNegativeTrackCount, n);
  if (n > kMaxZmdTracks) fatal(ctx, 1, msg::kTooManyTracks, n);
  if (p + 6 * static_cast<int64_t>(n) > zmd.size) fatal_message(ctx, 1, msg::kBadTrackTable);

  table.count = n;
  for (int32_t k = 1; k <= n; ++k) {
    int32_t r = get_be32(zmd.data + p);
    p += 4;
    int64_t pos = p + r;
    if (pos < 0 || pos >= zmd.size) {
      print_to(ctx.messages, msg::kTrackOutsideFile, k);
      pos = zmd.size;
    }
    table.track_pos[k] = static_cast<int32_t>(pos);
    table.channel_byte[k] = zmd.data[p + 1];
    p += 2;
  }
  for (int32_t k = 1; k < n; ++k) table.end_pos[k] = table.track_pos[k + 1];
  if (n > 0) table.end_pos[n] = kLastTrackEnd;
}

}  // namespace kelvo::internal
