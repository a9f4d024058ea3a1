#include "driver/output.h"

#include <cstring>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "base/context.h"
#include "base/host.h"
#include "base/messages.h"
#include "base/report.h"

namespace kelvo::internal {

void build_mthd(uint8_t* header, int32_t chunk_count, int32_t division) {
  std::memcpy(header, "MThd", 4);
  put_be32(header + 4, 6);
  put_be16(header + 8, 1);
  header[10] = 0;
  header[11] = static_cast<uint8_t>(chunk_count);
  put_be16(header + 12, division);
}

void write_midi_file(ConversionContext& ctx, const char* output_name, const uint8_t* header,
                     const TrackBuffer* mtrk, int32_t last) {
  // A length field that does not fit its block would make the writer read
  // past the block; such a chunk is refused before anything is opened.
  for (int32_t k = 0; k <= last; ++k) {
    int64_t length = chunk_length(mtrk[k].data);
    if (length < 0 || length + 8 > mtrk[k].capacity) fatal(ctx, 1, msg::kChunkLengthBroken, k);
  }

  std::vector<std::span<const uint8_t>> pieces;
  pieces.emplace_back(header, kMthdBytes);
  for (int32_t k = 0; k <= last; ++k)
    pieces.emplace_back(mtrk[k].data, static_cast<size_t>(chunk_length(mtrk[k].data)) + 8);

  // A host without streams has only the destination: the MIDI file of a
  // source whose name begins with "-" is its result too.
  if (output_name[0] == '-' && ctx.host.has_streams()) {
    if (!ctx.host.write_standard_output(pieces)) fatal_message(ctx, 1, msg::kWriteFailed);
    return;
  }
  WriteStatus written = ctx.host.write_destination(output_name, pieces);
  if (written == WriteStatus::kWritten) return;
  const bool opening = written != WriteStatus::kWriteFailed;
  if (int error = ctx.host.destination_error()) {
    fatal(ctx, 1, opening ? msg::kOpenFailedBecause : msg::kWriteFailedBecause, std::strerror(error));
  }
  fatal_message(ctx, 1, opening ? msg::kOpenFailed : msg::kWriteFailed);
}

}  // namespace kelvo::internal
