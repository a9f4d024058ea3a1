// Mark-region removal: the stretch between the song's first two "[@]" marks
// is cut from every chunk, and the stretch from the first "[!]" mark to the
// next mark of its track (or the next "[@]") from that track alone.
#include <cstring>

#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "song/chunk_cut.h"
#include "song/song_passes.h"
#include "song/adjusted_order.h"

namespace kelvo::internal {

namespace {

constexpr int64_t kEndOfEveryTrack = 2147483647;
constexpr uint8_t kUntilNext = 1;  // "[!]"
constexpr uint8_t kPair = 2;       // "[@]"

// Marker times moved with their tracks' waits, and the table sorted by them.
int64_t* sorted_times(ConversionContext& ctx, MarkerTable& markers, const SyncTable& sync) {
  return sort_by_adjusted_time(ctx, markers.rows, markers.count, sync, [](const MarkerRecord& m) {
    return moment_key(m.abstime, INT32_MAX);
  });
}

bool has_chunk(int32_t track, int32_t track_count) { return track >= 0 && track < track_count; }

void cut_pair(ConversionContext& ctx, TrackBuffer* mtrk, int32_t track_count, MarkerTable& markers,
              int64_t* times) {
  int32_t count = markers.count;
  int32_t i = 0;
  while (i < count && !(markers.rows[i].flags & kPair)) ++i;
  if (i == count) return;
  int32_t j = i + 1;
  while (j < count && !(markers.rows[j].flags & kPair)) ++j;
  int64_t s = times[i];
  int64_t e = kEndOfEveryTrack;
  if (j < count) {
    e = times[j];
  } else {
    put_to(ctx.messages, msg::kMarkUnpaired);
  }
  int32_t own = markers.rows[i].track;
  for (int32_t k = 0; k <= track_count; ++k) {
    cut_chunk(ctx, mtrk[k], s, e, has_chunk(own, track_count) && k == own + 1);
  }
  for (int32_t k = 0; k < count; ++k) {
    if (k == i || k == j) continue;
    // A mark inside the stretch now stands where the stretch collapsed.
    if (times[k] >= e) times[k] -= e - s;
    else if (times[k] > s) times[k] = s;
  }
  markers.rows[i].flags = 0;
  if (j < count) markers.rows[j].flags = 0;
}

void cut_until_next(ConversionContext& ctx, TrackBuffer* mtrk, int32_t track_count,
                    const MarkerTable& markers, const int64_t* times) {
  int32_t count = markers.count;
  int32_t k = 0;
  while (k < count && !(markers.rows[k].flags & kUntilNext)) ++k;
  if (k == count) return;
  int32_t track = markers.rows[k].track;
  int32_t l = k + 1;
  while (l < count && !(markers.rows[l].flags & kPair) && markers.rows[l].track != track) ++l;
  int64_t e = l < count ? times[l] : kEndOfEveryTrack;
  if (has_chunk(track, track_count)) cut_chunk(ctx, mtrk[track + 1], times[k], e, true);
}

}  // namespace

void remove_marked_regions(ConversionContext& ctx, TrackBuffer* mtrk, int32_t track_count,
                           MarkerTable& markers, const SyncTable& sync) {
  if (markers.count <= 0) return;
  int64_t* times = sorted_times(ctx, markers, sync);
  cut_pair(ctx, mtrk, track_count, markers, times);
  cut_until_next(ctx, mtrk, track_count, markers, times);
  tracked_free(ctx, times, "abstimesort");
}

}  // namespace kelvo::internal
