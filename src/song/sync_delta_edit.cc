/*
 * Adds to delta times inside finished chunks, where a new value may take more or fewer bytes than
 * the old one. begin_delta_edits checks the wait table and settles on one way for the whole run,
 * add_to_delta follows it, and finish_delta_edits splices collected edits and moves the wait
 * positions. In the deferred way the chunks and positions stay untouched until the finish, and a
 * group's waits must be passed in table order, since each chunk's edit list has to ascend.
 */
#include "song/sync_delta_edit.h"

#include <cstring>

#include "base/context.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "song/event_walker.h"

namespace kelvo::internal {

namespace {

constexpr const char* kTag = "syncedit";

// Track k of a record lives in chunk k + 1, so track -1 would name the conductor, chunk 0, and is
// refused. The sum is 64-bit so that the largest track number cannot wrap.
bool has_chunk(const DeltaEditor& ed, int32_t track) {
  int64_t c = static_cast<int64_t>(track) + 1;
  return c >= 1 && c <= ed.track_count && ed.mtrk[c].data && ed.mtrk[c].capacity >= 8;
}

// The upper limit is the largest value a four-byte MIDI quantity can hold.
int32_t clamp_delta(int64_t v) {
  if (v < 0) return 0;
  if (v > 0x0FFFFFFF) return 0x0FFFFFFF;
  return static_cast<int32_t>(v);
}

// Growth keeps the buffer rule of the track converters: 16 KiB steps.
void ensure_capacity(ConversionContext& ctx, TrackBuffer& buf, int64_t needed) {
  if (needed <= buf.capacity) return;
  int64_t cap = buf.capacity;
  while (cap < needed) cap += 16 * 1024;
  // The data may move here, so pointers into the buffer must be taken after this call.
  buf.data = static_cast<uint8_t*>(tracked_realloc(ctx, buf.data, static_cast<size_t>(cap), "MTrk_"));
  buf.capacity = static_cast<int32_t>(cap);
}

// Every chunk's waits come from one group, in chunk order, each at a
// complete quantity and none inside the previous one's quantity.
bool edits_can_wait(const DeltaEditor& ed, const WaitGroupRange* groups, int32_t group_count,
                    int32_t* owner) {
  const SyncRecord* rows = ed.sync->rows;
  for (int32_t c = 0; c <= ed.track_count; ++c) owner[c] = -1;
  for (int32_t g = 0; g < group_count; ++g) {
    int32_t last_pos = -1, last_size = 0;
    for (int32_t i = groups[g].first; i < groups[g].end; ++i) {
      const SyncRecord& r = rows[i];
      if (r.pos < 0) continue;
      if (!has_chunk(ed, r.track)) return false;
      int32_t c = r.track + 1;
      // The in-place way moves only later rows of the same group, so a chunk shared by two groups
      // could come out differently if its edits were collected.
      if (owner[c] != -1 && owner[c] != g) return false;
      owner[c] = g;
      ChunkSpan span = chunk_span(ed.mtrk[c]);
      int32_t d;
      int k = r.pos >= span.begin ? read_delta(ed.mtrk[c].data, r.pos, span.end, d) : 0;
      if (k == 0) return false;
      // Waits may share a quantity but not start inside or before the last one: after a two-byte
      // quantity at 20, positions 20 and 22 pass, while 21 and 10 are refused.
      if (last_pos >= 0 && r.pos != last_pos && r.pos < last_pos + last_size) return false;
      last_pos = r.pos;
      last_size = k;
    }
  }
  return true;
}

void add_in_place(DeltaEditor& ed, int32_t rec, int32_t group_end, int64_t add) {
  SyncRecord* rows = ed.sync->rows;
  const SyncRecord& v = rows[rec];
  if (!has_chunk(ed, v.track)) return;
  int32_t c = v.track + 1;
  TrackBuffer& buf = ed.mtrk[c];
  ChunkSpan span = chunk_span(buf);
  int32_t p = v.pos;
  int32_t d;
  int k = p >= span.begin ? read_delta(buf.data, p, span.end, d) : 0;
  if (k == 0) return;
  int32_t value = clamp_delta(add + d);
  int diff = vlq_size(value) - k;
  if (diff != 0) {
    ensure_capacity(*ed.ctx, buf, static_cast<int64_t>(span.end) + diff);
    // The tail must move before the value is written, or a longer quantity would overwrite the
    // next event. Raising 100 to 200 takes two bytes instead of one, so the tail moves up by one.
    std::memmove(buf.data + p + k + diff, buf.data + p + k, static_cast<size_t>(span.end - (p + k)));
    set_chunk_length(buf.data, span.end - 8 + diff);
    if (ed.chunk_size) ed.chunk_size[c] += diff;
    for (int32_t j = rec + 1; j < group_end; ++j) {
      // Rows sharing this quantity keep their position, so their own add reads the value just
      // written and builds on it.
      if (rows[j].pos >= 0 && rows[j].pos >= p + k) rows[j].pos += diff;
    }
  }
  write_vlq(buf.data + p, value);
}

void add_deferred(DeltaEditor& ed, int32_t rec, int64_t add) {
  const SyncRecord& v = ed.sync->rows[rec];
  if (!has_chunk(ed, v.track)) return;
  int32_t c = v.track + 1;
  DeltaEdit* list = ed.edits + ed.first[c];
  int32_t& n = ed.used[c];
  int32_t d;
  // The chunk still holds the old delta, so a second wait on the same quantity must continue from
  // the collected value: delta 10 with adds 5 and 7 gives 15, then 22.
  if (n > 0 && list[n - 1].pos == v.pos) {
    d = list[n - 1].value;
  } else {
    ChunkSpan span = chunk_span(ed.mtrk[c]);
    int k = read_delta(ed.mtrk[c].data, v.pos, span.end, d);
    if (k == 0) return;
    list[n++] = DeltaEdit{v.pos, k, 0};
  }
  list[n - 1].value = clamp_delta(add + d);
}

// Rebuilds one chunk's event area with its edits, in one pass.
void apply_chunk_edits(DeltaEditor& ed, int32_t c) {
  const DeltaEdit* list = ed.edits + ed.first[c];
  int32_t n = ed.used[c];
  if (n == 0) return;
  TrackBuffer& buf = ed.mtrk[c];
  ChunkSpan span = chunk_span(buf);
  int64_t grow = 0;
  for (int32_t i = 0; i < n; ++i) grow += vlq_size(list[i].value) - list[i].size;
  int32_t old_len = span.end - span.begin;
  // The rebuild reads from a copy, because edits that grow would overwrite event bytes not yet
  // moved.
  uint8_t* old = static_cast<uint8_t*>(tracked_alloc(*ed.ctx, static_cast<size_t>(old_len > 0 ? old_len : 1), kTag));
  std::memcpy(old, buf.data + span.begin, static_cast<size_t>(old_len));
  ensure_capacity(*ed.ctx, buf, span.end + grow);
  uint8_t* out = buf.data + span.begin;
  int32_t from = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t at = list[i].pos - span.begin;
    std::memcpy(out, old + from, static_cast<size_t>(at - from));
    out += at - from;
    out += write_vlq(out, list[i].value);
    from = at + list[i].size;
  }
  std::memcpy(out, old + from, static_cast<size_t>(old_len - from));
  tracked_free(*ed.ctx, old, kTag);
  set_chunk_length(buf.data, static_cast<int32_t>(old_len + grow));
  if (ed.chunk_size) ed.chunk_size[c] += static_cast<int32_t>(grow);
}

// A wait's position after the edits that lie wholly before it in its chunk;
// `grown[i]` is the size change of the chunk's edits up to and with edit i.
int32_t moved_pos(const DeltaEditor& ed, const int32_t* grown, int32_t c, int32_t pos) {
  // Counts the edits that start before `pos`; one at `pos` itself does not shift its own start.
  // With edits at 10 and 20 that each grow by one byte, a wait at 20 moves to 21.
  const DeltaEdit* list = ed.edits + ed.first[c];
  int32_t lo = 0, hi = ed.used[c];
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (list[mid].pos < pos) lo = mid + 1; else hi = mid;
  }
  return lo == 0 ? pos : pos + grown[ed.first[c] + lo - 1];
}

}  // namespace

void begin_delta_edits(ConversionContext& ctx, DeltaEditor& ed, TrackBuffer* mtrk,
                       int32_t track_count, SyncTable& sync, int32_t* chunk_size,
                       const WaitGroupRange* groups, int32_t group_count) {
  ed = DeltaEditor{};
  ed.ctx = &ctx;
  ed.mtrk = mtrk;
  ed.track_count = track_count < 0 ? 0 : track_count;
  ed.sync = &sync;
  ed.chunk_size = chunk_size;
  size_t chunks = static_cast<size_t>(ed.track_count) + 1;
  int32_t* owner = tracked_alloc_array<int32_t>(ctx, chunks, kTag);
  ed.deferred = edits_can_wait(ed, groups, group_count, owner);
  tracked_free(ctx, owner, kTag);
  if (!ed.deferred) return;
  ed.first = tracked_alloc_array<int32_t>(ctx, chunks, kTag);
  ed.used = tracked_alloc_array<int32_t>(ctx, chunks, kTag);
  for (size_t c = 0; c < chunks; ++c) ed.first[c] = ed.used[c] = 0;
  // Counts waits per chunk as an upper bound on its edits, since waits sharing a quantity take one
  // entry. The counts become start offsets below, and `used` restarts at zero as the fill level.
  for (int32_t i = 0; i < sync.count; ++i) {
    if (sync.rows[i].pos >= 0 && has_chunk(ed, sync.rows[i].track)) ed.used[sync.rows[i].track + 1] += 1;
  }
  int32_t total = 0;
  for (size_t c = 0; c < chunks; ++c) {
    ed.first[c] = total;
    total += ed.used[c];
    ed.used[c] = 0;
  }
  ed.edits = tracked_alloc_array<DeltaEdit>(ctx, static_cast<size_t>(total > 0 ? total : 1), kTag);
}

void add_to_delta(DeltaEditor& ed, int32_t rec, int32_t group_end, int64_t add) {
  if (ed.deferred) add_deferred(ed, rec, add);
  else add_in_place(ed, rec, group_end, add);
}

void finish_delta_edits(DeltaEditor& ed) {
  if (!ed.deferred) return;
  ConversionContext& ctx = *ed.ctx;
  int32_t chunks = ed.track_count + 1;
  // This covers the highest slot in use, including slots that earlier chunks left empty, because
  // `grown` is indexed like `edits`.
  int32_t total = ed.first[chunks - 1] + ed.used[chunks - 1];
  int32_t* grown = tracked_alloc_array<int32_t>(ctx, static_cast<size_t>(total > 0 ? total : 1), kTag);
  for (int32_t c = 0; c < chunks; ++c) {
    int32_t sum = 0;
    for (int32_t i = 0; i < ed.used[c]; ++i) {
      const DeltaEdit& e = ed.edits[ed.first[c] + i];
      sum += vlq_size(e.value) - e.size;
      grown[ed.first[c] + i] = sum;
    }
    apply_chunk_edits(ed, c);
  }
  SyncRecord* rows = ed.sync->rows;
  // Rows without an edit of their own move too, and each is looked up by its old position, which
  // is what the edit lists hold.
  for (int32_t i = 0; i < ed.sync->count; ++i) {
    if (rows[i].pos >= 0 && has_chunk(ed, rows[i].track)) {
      rows[i].pos = moved_pos(ed, grown, rows[i].track + 1, rows[i].pos);
    }
  }
  tracked_free(ctx, grown, kTag);
  tracked_free(ctx, ed.edits, kTag);
  tracked_free(ctx, ed.used, kTag);
  tracked_free(ctx, ed.first, kTag);
  ed.edits = nullptr;
  ed.used = ed.first = nullptr;
}

}  // namespace kelvo::internal
