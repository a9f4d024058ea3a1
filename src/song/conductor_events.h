// The pieces of the common section converter, one file each. All of them
// write into the conductor chunk at w.pos and advance it; each makes its own
// room first.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "base/zmd_image.h"
#include "song/song_data.h"

namespace kelvo::internal {

struct ConversionContext;

// Refuses the file (status 1) when the data of the command at `command_pos`
// would end past the end of the file (`end` is one past its last byte).
void require_in_file(ConversionContext& ctx, const ZmdImage& zmd, int64_t command_pos, int64_t end);

// Command 0x18: the `length` bytes at `pos` as one or more exclusive events,
// each after the delta `wait`, which is also added to `exclusive_time`.
// Returns the position after the block.
int64_t write_exclusive_block(ConversionContext& ctx, ChunkWriter& w, const ZmdImage& zmd, int64_t pos,
                              int32_t length, int32_t wait, int64_t& exclusive_time);

// Command 0x05: the tempo meta event at delta 0; refuses tempos outside 30..300.
void write_tempo_event(ConversionContext& ctx, ChunkWriter& w, int32_t bpm);

// Command 0x4A at `command_pos` into ctx.waves; returns the position after it.
int64_t register_waveform(ConversionContext& ctx, const ZmdImage& zmd, int64_t command_pos);

// Orders the list (by bar, then time signatures before keys within a bar)
// and writes one meta event per entry, bar 1 at the current position.
// Entries at bar 0 or below are moved to bar 1 with a warning.
void write_signature_events(ConversionContext& ctx, ChunkWriter& w, SignatureList& list, int32_t timebase);
void sort_signatures(SignatureList& list);

}  // namespace kelvo::internal
