// How far synchronisation delayed a track at a given moment: the shift of
// the last wait of that track (table order) that does not lie after the
// moment. Used to move tempo and marker records with their tracks.
#pragma once

#include <cstdint>

#include "base/records.h"

namespace kelvo::internal {

struct ConversionContext;

struct WaitShiftIndex {
  int32_t count = 0;
  int32_t* track = nullptr;   // per wait, grouped by track, table order inside
  int64_t* key = nullptr;     // (abstime, seq) of the wait
  int64_t* reach = nullptr;   // running maximum of key within the track's run
  int64_t* shift = nullptr;   // release - abstime, or 0 for a negative release
};

// The key of a moment: a wait lies after it when the wait's key is greater.
// Records without a command ordinal compare by time alone (seq = INT32_MAX).
int64_t moment_key(int32_t abstime, int32_t seq);

void build_wait_shifts(ConversionContext& ctx, const SyncTable& sync, WaitShiftIndex& index);
void free_wait_shifts(ConversionContext& ctx, WaitShiftIndex& index);
// The shift in force for `track` at the moment `key`, without scanning the
// whole table: the first wait after the moment is found by bisection over
// the running maximum, which stops where a table-order scan would stop.
int64_t shift_at(const WaitShiftIndex& index, int32_t track, int64_t key);

}  // namespace kelvo::internal
