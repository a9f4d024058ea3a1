// Rewriting the delta time at a wait point of a track chunk, with its size
// change (the chunk's later bytes move, its length field and chunk size
// follow, and later waits of the same group move with the bytes).
//
// Two ways give the same bytes. When every chunk's waits belong to one group
// and lie in chunk order (as the track interpreter records them), the edits
// are collected and applied once at the end, one pass per chunk. Otherwise
// each edit is made in place at once.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "base/records.h"

namespace kelvo::internal {

struct ConversionContext;

struct WaitGroupRange {
  int32_t first;
  int32_t end;
};

struct DeltaEdit {
  int32_t pos;    // where the quantity starts in the unedited chunk
  int32_t size;   // its size there
  int32_t value;  // the value it ends up with
};

struct DeltaEditor {
  ConversionContext* ctx = nullptr;
  TrackBuffer* mtrk = nullptr;
  int32_t track_count = 0;
  SyncTable* sync = nullptr;
  int32_t* chunk_size = nullptr;
  bool deferred = false;
  // Deferred edits: chunk c owns edits[first[c] .. first[c] + used[c]).
  DeltaEdit* edits = nullptr;
  int32_t* first = nullptr;
  int32_t* used = nullptr;
};

void begin_delta_edits(ConversionContext& ctx, DeltaEditor& ed, TrackBuffer* mtrk,
                       int32_t track_count, SyncTable& sync, int32_t* chunk_size,
                       const WaitGroupRange* groups, int32_t group_count);
// Replaces the delta d at wait `rec`'s position with add + d. `group_end` is
// one past the last record of the wait's group. A wait whose track has no
// chunk, or whose position holds no complete quantity, changes nothing.
void add_to_delta(DeltaEditor& ed, int32_t rec, int32_t group_end, int64_t add);
// Applies what is still pending, updates wait positions, frees the work memory.
void finish_delta_edits(DeltaEditor& ed);

}  // namespace kelvo::internal
