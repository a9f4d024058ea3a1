// Track synchronisation: the waits and sends of all tracks are played
// against each other in time order, once, and each wait point's delta time
// gets the time the waiting track really waited.
//
// Records are cut into groups (runs with the same owning track). A queue of
// (time, group) decides which group goes next; each iteration handles the
// current record of the group at the queue's front. Where the plain queue
// upkeep would leave a blocked group at the front for good, the queue is
// rebuilt from the groups that can go on, and when the pass ends every wait
// that was never released goes on as if it had not waited.
#include <cstring>

#include "base/cancel.h"
#include "base/context.h"
#include "base/tracked_memory.h"
#include "song/song_passes.h"
#include "song/stable_order.h"
#include "song/sync_delta_edit.h"

namespace kelvo::internal {

namespace {

constexpr int32_t kTrackSlots = 80;

struct SyncGroup {
  int32_t cur;
  int32_t end;
  int32_t shift;
};

struct QueueEntry {
  int64_t time;
  int32_t group;
};

struct SyncPass {
  ConversionContext* ctx;
  SyncRecord* rows;
  SyncGroup** table;
  int32_t groups;
  QueueEntry* queue;
  int32_t* trkstat;
  int32_t* sendstat;
  int32_t active;      // groups with records left
  int32_t send_fronts; // groups whose current record is a send
  int64_t* keys;       // rebuild work
  int32_t* order;
  QueueEntry* sorted;
  DeltaEditor editor;
};

int32_t owner_of(const SyncRecord& r) { return r.pos < 0 ? ~r.pos : r.track; }
bool is_send(const SyncRecord& r) { return r.pos < 0; }
bool valid_track(int32_t t) { return t >= 0 && t < kTrackSlots; }

bool has_records(const SyncPass& p, int32_t g) { return p.table[g]->cur < p.table[g]->end; }

int64_t queue_time(const SyncPass& p, int32_t g) {
  const SyncGroup& gr = *p.table[g];
  return static_cast<int64_t>(gr.shift) + p.rows[gr.cur].abstime;
}

void advance(SyncPass& p, int32_t g) {
  SyncGroup& gr = *p.table[g];
  if (is_send(p.rows[gr.cur])) p.send_fronts -= 1;
  gr.cur += 1;
  if (gr.cur == gr.end) {
    p.active -= 1;
  } else if (is_send(p.rows[gr.cur])) {
    p.send_fronts += 1;
  }
}

// A group that cannot go on until another track sends: its current record
// is a wait on a track where a group already blocks.
bool blocked(const SyncPass& p, int32_t g) {
  if (!has_records(p, g)) return false;
  const SyncRecord& r = p.rows[p.table[g]->cur];
  return !is_send(r) && valid_track(r.track) && p.trkstat[r.track] != -1;
}

// The queue holds the chosen groups sorted by time (stable); returns how many.
int32_t rebuild_queue(SyncPass& p, bool skip_blocked) {
  int32_t n = 0;
  for (int32_t g = 0; g < p.groups; ++g) {
    if (!has_records(p, g) || (skip_blocked && blocked(p, g))) continue;
    p.queue[n] = QueueEntry{queue_time(p, g), g};
    p.keys[n] = p.queue[n].time;
    ++n;
  }
  stable_order(*p.ctx, p.keys, p.order, n, "queue");
  for (int32_t i = 0; i < n; ++i) p.sorted[i] = p.queue[p.order[i]];
  std::memcpy(p.queue, p.sorted, static_cast<size_t>(n) * sizeof(QueueEntry));
  return n;
}

// The front entry leaves; the entries behind it move up over the active
// groups, so the last one stays behind in its old place as well.
void remove_front(SyncPass& p) {
  for (int32_t i = 0; i + 1 < p.active; ++i) p.queue[i] = p.queue[i + 1];
}

void rewrite_wait(SyncPass& p, int32_t g, int64_t add) {
  add_to_delta(p.editor, p.table[g]->cur, p.table[g]->end, add);
}

// A wait that ends at once: the held-back time goes back into the delta.
void pass_wait(SyncPass& p, int32_t g) {
  SyncRecord& r = p.rows[p.table[g]->cur];
  rewrite_wait(p, g, r.release);
  r.release = static_cast<int32_t>(static_cast<int64_t>(p.table[g]->shift) + r.abstime);
}

void send_arrives(SyncPass& p, int32_t h, int32_t t) {
  int32_t w = p.trkstat[t];
  const SyncRecord& r = p.rows[p.table[h]->cur];
  SyncRecord& v = p.rows[p.table[w]->cur];
  int64_t release = static_cast<int64_t>(p.table[h]->shift) + r.abstime;
  int64_t own = static_cast<int64_t>(p.table[w]->shift) + v.abstime;
  // A signal sent before the wait's own time lets the track pass at once.
  if (release < own) release = own;
  int64_t waited = release - own;
  rewrite_wait(p, w, static_cast<int64_t>(v.release) + waited);
  p.table[w]->shift = static_cast<int32_t>(p.table[w]->shift + waited);
  v.release = static_cast<int32_t>(release);
  p.sendstat[t] = -1;
  p.trkstat[t] = -1;
  advance(p, h);
  advance(p, w);
}

// One iteration; returns whether a record was processed.
bool iterate(SyncPass& p, int32_t& remaining) {
  int32_t h = p.queue[0].group;
  if (!has_records(p, h)) {
    // A stale entry of a finished group: the queue starts afresh.
    rebuild_queue(p, false);
    return false;
  }
  SyncRecord& r = p.rows[p.table[h]->cur];
  int32_t t = r.track;
  if (is_send(r)) {
    if (!valid_track(t)) {
      // A signal to a track that cannot exist reaches nobody.
      remaining -= 1;
      advance(p, h);
      remove_front(p);
    } else if (p.trkstat[t] == -1) {
      p.sendstat[t] = h;
      remaining -= 1;
      advance(p, h);
      remove_front(p);
    } else {
      send_arrives(p, h, t);
      remaining -= 1;
      rebuild_queue(p, false);
    }
    return true;
  }
  if (!valid_track(t)) {
    // Nobody can signal such a track: its wait ends at once.
    pass_wait(p, h);
    remaining -= 1;
    advance(p, h);
    rebuild_queue(p, false);
    return true;
  }
  if (p.trkstat[t] != -1) {
    remove_front(p);
    return false;
  }
  if (p.sendstat[t] == -1) {
    p.trkstat[t] = h;
    remaining -= 1;
    remove_front(p);
    return true;
  }
  pass_wait(p, h);
  remaining -= 1;
  p.sendstat[t] = -1;
  advance(p, h);
  rebuild_queue(p, false);
  return true;
}

// Waits still pending when the pass ends (never signalled, or left behind
// by a sender with no later send) go on as if they had not waited.
void complete_open_waits(SyncPass& p) {
  for (int32_t g = 0; g < p.groups; ++g) {
    SyncGroup& gr = *p.table[g];
    for (; gr.cur < gr.end; ++gr.cur) {
      if (!is_send(p.rows[gr.cur])) pass_wait(p, g);
    }
  }
}

}  // namespace

void synchronise_tracks(ConversionContext& ctx, TrackBuffer* mtrk, int32_t track_count,
                        SyncTable& sync, int32_t* chunk_size) {
  int32_t count = sync.count;
  if (count <= 0) return;
  SyncPass p{};
  p.ctx = &ctx;
  p.rows = sync.rows;

  p.trkstat = tracked_alloc_array<int32_t>(ctx, kTrackSlots, "trkstat");
  p.sendstat = tracked_alloc_array<int32_t>(ctx, kTrackSlots, "sendstat");
  for (int32_t t = 0; t < kTrackSlots; ++t) p.trkstat[t] = p.sendstat[t] = -1;

  int32_t groups = 1;
  for (int32_t i = 1; i < count; ++i) groups += owner_of(p.rows[i]) != owner_of(p.rows[i - 1]);
  p.groups = groups;
  p.table = tracked_alloc_array<SyncGroup*>(ctx, static_cast<size_t>(groups), "table");
  WaitGroupRange* ranges = tracked_alloc_array<WaitGroupRange>(ctx, static_cast<size_t>(groups), "table");
  for (int32_t i = 0, g = 0; i < count; ++g) {
    int32_t j = i + 1;
    while (j < count && owner_of(p.rows[j]) == owner_of(p.rows[i])) ++j;
    p.table[g] = tracked_alloc_array<SyncGroup>(ctx, 1, "table[i]");
    *p.table[g] = SyncGroup{i, j, 0};
    ranges[g] = WaitGroupRange{i, j};
    if (is_send(p.rows[i])) p.send_fronts += 1;
    i = j;
  }
  p.active = groups;

  // Room for one entry per record; entries never written name group 0, so a
  // stale entry always names a real group.
  p.queue = tracked_alloc_array<QueueEntry>(ctx, static_cast<size_t>(count), "queue");
  for (int32_t i = 0; i < count; ++i) p.queue[i] = QueueEntry{0, 0};
  p.sorted = tracked_alloc_array<QueueEntry>(ctx, static_cast<size_t>(groups), "queue");
  p.keys = tracked_alloc_array<int64_t>(ctx, static_cast<size_t>(groups), "queue");
  p.order = tracked_alloc_array<int32_t>(ctx, static_cast<size_t>(groups), "queue");
  begin_delta_edits(ctx, p.editor, mtrk, track_count, sync, chunk_size, ranges, groups);

  rebuild_queue(p, false);
  int32_t remaining = count;
  while (remaining > 0) {
    check_cancel(ctx);
    int32_t before = remaining;
    iterate(p, remaining);
    if (p.send_fronts == 0) break;
    if (remaining != before) {
      ctx.sync_stall_count = 0;
      continue;
    }
    ctx.sync_stall_count += 1;
    if (ctx.sync_stall_count > groups) {
      // Every group at the front is stuck: start again from those that can go on.
      ctx.sync_stall_count = 0;
      if (rebuild_queue(p, true) == 0) break;
    }
  }
  complete_open_waits(p);
  finish_delta_edits(p.editor);

  tracked_free(ctx, p.sorted, "queue");
  tracked_free(ctx, p.order, "queue");
  tracked_free(ctx, p.keys, "queue");
  tracked_free(ctx, p.queue, "queue");
  for (int32_t g = groups - 1; g >= 0; --g) tracked_free(ctx, p.table[g], "table[i]");
  tracked_free(ctx, ranges, "table");
  tracked_free(ctx, p.table, "table");
  tracked_free(ctx, p.sendstat, "sendstat");
  tracked_free(ctx, p.trkstat, "trkstat");
}

}  // namespace kelvo::internal
