// Tempo and marker records move with the waits of their tracks: their
// adjusted time is their own time plus the delay synchronisation gave the
// track at that moment, and the passes take them in that order.
#pragma once

#include <cstring>

#include "base/tracked_memory.h"
#include "base/records.h"
#include "song/stable_order.h"
#include "song/wait_shift.h"

namespace kelvo::internal {

// Reorders rows[0..count) by adjusted time (stable: equal times keep table
// order) and returns the adjusted times in the new order, a tracked block
// ("abstimesort") the caller frees. `moment_of(row)` gives the row's
// moment_key.
template <typename Row, typename MomentOf>
int64_t* sort_by_adjusted_time(ConversionContext& ctx, Row* rows, int32_t count, const SyncTable& sync,
                               MomentOf moment_of) {
  const char* tag = "abstimesort";
  WaitShiftIndex shifts;
  build_wait_shifts(ctx, sync, shifts);
  int64_t* abstimesort = tracked_alloc_array<int64_t>(ctx, static_cast<size_t>(count), tag);
  for (int32_t i = 0; i < count; ++i) {
    abstimesort[i] = rows[i].abstime + shift_at(shifts, rows[i].track, moment_of(rows[i]));
  }
  free_wait_shifts(ctx, shifts);
  int32_t* order = tracked_alloc_array<int32_t>(ctx, static_cast<size_t>(count), tag);
  stable_order(ctx, abstimesort, order, count, tag);
  Row* sorted = tracked_alloc_array<Row>(ctx, static_cast<size_t>(count), tag);
  int64_t* times = tracked_alloc_array<int64_t>(ctx, static_cast<size_t>(count), tag);
  for (int32_t i = 0; i < count; ++i) {
    sorted[i] = rows[order[i]];
    times[i] = abstimesort[order[i]];
  }
  std::memcpy(rows, sorted, static_cast<size_t>(count) * sizeof(Row));
  tracked_free(ctx, sorted, tag);
  tracked_free(ctx, order, tag);
  tracked_free(ctx, abstimesort, tag);
  return times;
}

}  // namespace kelvo::internal
