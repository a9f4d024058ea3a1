/*
 * Turns the waits of a synchronised table into a per-track index that answers by bisection how far
 * a track is delayed at a moment. build_wait_shifts copies the release times, so it has to run
 * once they are settled; shift_at then only reads the index, and free_wait_shifts gives its arrays
 * back.
 */
#include "song/wait_shift.h"

#include "base/tracked_memory.h"
#include "song/stable_order.h"

namespace kelvo::internal {

namespace {
constexpr const char* kTag = "waitshift";
}

int64_t moment_key(int32_t abstime, int32_t seq) {
  // Flipping the sign bit makes unsigned order match signed order: -1 becomes 7FFFFFFF and 0
  // becomes 80000000, so at equal times the lower seq compares smaller.
  uint32_t low = static_cast<uint32_t>(seq) ^ 0x80000000u;  // signed order
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(abstime)) << 32) |
         static_cast<int64_t>(low);
}

void build_wait_shifts(ConversionContext& ctx, const SyncTable& sync, WaitShiftIndex& index) {
  int32_t n = 0;
  for (int32_t i = 0; i < sync.count; ++i) n += sync.rows[i].pos >= 0;
  index.count = n;
  size_t room = static_cast<size_t>(n > 0 ? n : 1);
  index.track = tracked_alloc_array<int32_t>(ctx, room, kTag);
  index.key = tracked_alloc_array<int64_t>(ctx, room, kTag);
  index.reach = tracked_alloc_array<int64_t>(ctx, room, kTag);
  index.shift = tracked_alloc_array<int64_t>(ctx, room, kTag);
  int32_t* waits = tracked_alloc_array<int32_t>(ctx, room, kTag);
  int64_t* tracks = tracked_alloc_array<int64_t>(ctx, room, kTag);
  int32_t* order = tracked_alloc_array<int32_t>(ctx, room, kTag);
  int32_t k = 0;
  for (int32_t i = 0; i < sync.count; ++i) {
    if (sync.rows[i].pos < 0) continue;
    waits[k] = i;
    tracks[k] = sync.rows[i].track;
    ++k;
  }
  // Stability keeps each track's waits in table order, which reach and shift_at rely on.
  stable_order(ctx, tracks, order, n, kTag);
  for (int32_t j = 0; j < n; ++j) {
    const SyncRecord& w = sync.rows[waits[order[j]]];
    index.track[j] = w.track;
    index.key[j] = moment_key(w.abstime, w.seq);
    index.shift[j] = w.release < 0 ? 0 : static_cast<int64_t>(w.release) - w.abstime;
    bool same_run = j > 0 && index.track[j - 1] == w.track;
    // Keys need not rise in table order, but bisection needs a rising array: keys 5, 9, 7 give
    // reach 5, 9, 9, so moment 8 stops at the second wait.
    index.reach[j] = same_run && index.reach[j - 1] > index.key[j] ? index.reach[j - 1] : index.key[j];
  }
  tracked_free(ctx, order, kTag);
  tracked_free(ctx, tracks, kTag);
  tracked_free(ctx, waits, kTag);
}

void free_wait_shifts(ConversionContext& ctx, WaitShiftIndex& index) {
  tracked_free(ctx, index.shift, kTag);
  tracked_free(ctx, index.reach, kTag);
  tracked_free(ctx, index.key, kTag);
  tracked_free(ctx, index.track, kTag);
  index = WaitShiftIndex{};
}

int64_t shift_at(const WaitShiftIndex& index, int32_t track, int64_t key) {
  // The track's run: [lo, hi).
  int32_t lo = 0, hi = index.count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (index.track[mid] < track) lo = mid + 1; else hi = mid;
  }
  int32_t first = lo;
  hi = index.count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (index.track[mid] <= track) lo = mid + 1; else hi = mid;
  }
  int32_t last = lo;
  // First wait of the run that lies after the moment.
  lo = first;
  hi = last;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (index.reach[mid] > key) hi = mid; else lo = mid + 1;
  }
  // Equal bounds mean that the track has no waits or that its first one lies after the moment;
  // otherwise the preceding wait's shift holds.
  return lo == first ? 0 : index.shift[lo - 1];
}

}  // namespace kelvo::internal
