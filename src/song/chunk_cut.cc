// The cut is read first and written second: the walk finds the cut point,
// then lists the events of the stretch with what becomes of each (removed,
// or kept at the cut point with delta 0), and only then is the chunk written
// anew in one pass, so that the chunk is left as it was when any part of it
// up to the end of the cut cannot be read.
//
// Notes: a note-off whose note still sounds at the cut point (its note-on
// stayed in front of the cut) is kept, so that no note hangs; every other
// note event of the stretch goes. Of controllers (per controller number),
// program changes and pitch bends only the last one of the stretch stays.
// An event that relied on running status gets its status byte back when the
// event before it went, or when it follows the cue point.
#include "song/chunk_cut.h"

#include <cstring>

#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "song/event_walker.h"

namespace kelvo::internal {

namespace {

constexpr const char* kTag = "cutwork";
constexpr uint8_t kCuePoint[] = {0xFF, 0x07, 0x03, 0x5B, 0x40, 0x5D};  // "[@]"

struct StretchEvent {
  TrackEvent ev;
  bool kept;
};

struct Sounding {
  uint16_t count[16][128] = {};

  void note(const uint8_t* chunk, const TrackEvent& ev) {
    if (ev.kind != EventKind::kChannel) return;
    int kind = ev.status & 0xF0;
    if (kind != 0x80 && kind != 0x90) return;
    int data = ev.explicit_status ? ev.body + 1 : ev.body;
    int key = chunk[data] & 0x7F;
    uint16_t& c = count[ev.status & 0x0F][key];
    if (kind == 0x90 && chunk[data + 1] != 0) {
      if (c < 0xFFFF) ++c;
    } else if (c > 0) {
      --c;
    }
  }
  // Whether a note-off of the stretch ends a note that sounds at the cut.
  bool ends_sounding(const uint8_t* chunk, const TrackEvent& ev) {
    int data = ev.explicit_status ? ev.body + 1 : ev.body;
    uint16_t& c = count[ev.status & 0x0F][chunk[data] & 0x7F];
    if (c == 0) return false;
    --c;
    return true;
  }
};

bool is_note_off(const uint8_t* chunk, const TrackEvent& ev) {
  int kind = ev.status & 0xF0;
  if (kind == 0x80) return true;
  int data = ev.explicit_status ? ev.body + 1 : ev.body;
  return kind == 0x90 && chunk[data + 1] == 0;
}

void walk_note(ConversionContext& ctx, const TrackEvent& ev, uint8_t byte) {
  if (ev.kind == EventKind::kStrayData) print_to(ctx.messages, msg::kCutWalkStrayData, byte);
  if (ev.kind == EventKind::kSystem) print_to(ctx.messages, msg::kWalkSystemByte, byte);
}

// Writes an event with a new delta time, with its status byte when asked.
int32_t put_event(uint8_t* out, const uint8_t* chunk, const TrackEvent& ev, int64_t delta,
                  bool with_status) {
  int32_t n = put_delta(out, delta);
  if (with_status && ev.kind == EventKind::kChannel && !ev.explicit_status) out[n++] = ev.status;
  std::memcpy(out + n, chunk + ev.body, static_cast<size_t>(ev.next - ev.body));
  return n + (ev.next - ev.body);
}

void store(ConversionContext& ctx, TrackBuffer& buf, const uint8_t* out, int32_t size) {
  if (size > buf.capacity) {
    int64_t cap = buf.capacity;
    while (cap < size) cap += 16 * 1024;
    buf.data = static_cast<uint8_t*>(tracked_realloc(ctx, buf.data, static_cast<size_t>(cap), "MTrk_"));
    buf.capacity = static_cast<int32_t>(cap);
  }
  std::memcpy(buf.data, out, static_cast<size_t>(size));
  set_chunk_length(buf.data, size - 8);
}

}  // namespace

void cut_chunk(ConversionContext& ctx, TrackBuffer& buf, int64_t s, int64_t e, bool own_track) {
  if (!buf.data || buf.capacity < 8) return;
  const uint8_t* in = buf.data;
  ChunkSpan span = chunk_span(buf);
  TrackEvent ev;
  if (!read_track_event(in, span.begin, span.end, 0, ev) || ev.kind == EventKind::kEndOfTrack) return;

  // 1. The cut point: the event E at s (other tracks) or the first event F beyond s.
  Sounding sounding;
  uint8_t running = 0;
  int64_t t = 0;
  int32_t pos = span.begin;
  bool cue = false;
  for (;;) {
    if (!read_track_event(in, pos, span.end, running, ev)) return;
    int64_t time = t + ev.delta;
    bool passes = own_track ? time <= s : time < s;
    if (passes && ev.kind == EventKind::kEndOfTrack) return;
    if (!passes) {
      // A cut from the very start opens the chunk with the cue point, so
      // the first event belongs to the cut whatever its time.
      cue = !own_track && (time == s || s == 0);
      t = time;
      break;
    }
    walk_note(ctx, ev, in[ev.body]);
    sounding.note(in, ev);
    if (ev.kind == EventKind::kChannel) running = ev.status;
    t = time;
    pos = ev.next;
  }
  TrackEvent at = ev;  // E or F
  int64_t at_time = t;
  if (!cue) {
    walk_note(ctx, at, in[at.body]);
    sounding.note(in, at);
    if (at.kind == EventKind::kChannel) running = at.status;
  }
  bool f_is_end = !cue && at.kind == EventKind::kEndOfTrack;

  // 2. The stretch: events up to e, each removed or kept.
  int32_t room = (span.end - span.begin) / 2 + 2;
  StretchEvent* stretch = tracked_alloc_array<StretchEvent>(ctx, static_cast<size_t>(room), kTag);
  int32_t kept_slot[130];
  for (int32_t& k : kept_slot) k = -1;
  int32_t n = 0;
  bool ended = f_is_end;
  int64_t run_time = cue ? s : at_time;
  int32_t cur = cue ? at.pos : at.next;
  int64_t orig_time = cue ? at_time - at.delta : at_time;
  TrackEvent next_ev;
  bool have_next = false;
  while (!ended) {
    if (!own_track && run_time == e) break;
    if (!read_track_event(in, cur, span.end, running, next_ev)) {
      tracked_free(ctx, stretch, kTag);
      return;
    }
    int64_t time = orig_time + next_ev.delta;
    if (time > e) {
      have_next = true;
      break;
    }
    StretchEvent& se = stretch[n++];
    se.ev = next_ev;
    se.kept = true;
    int kind = next_ev.status & 0xF0;
    switch (next_ev.kind) {
      case EventKind::kChannel: {
        int slot = -1;
        if (kind == 0x80 || kind == 0x90) {
          se.kept = is_note_off(in, next_ev) && sounding.ends_sounding(in, next_ev);
        } else if (kind == 0xB0) {
          slot = in[next_ev.explicit_status ? next_ev.body + 1 : next_ev.body] & 0x7F;
        } else if (kind == 0xC0) {
          slot = 128;
        } else if (kind == 0xE0) {
          slot = 129;
        }
        if (slot >= 0) {
          if (kept_slot[slot] >= 0) stretch[kept_slot[slot]].kept = false;
          kept_slot[slot] = n - 1;
        }
        running = next_ev.status;
        break;
      }
      case EventKind::kEndOfTrack:
        ended = true;
        break;
      case EventKind::kMeta:
      case EventKind::kExclusive:
        break;
      case EventKind::kSystem:
        print_to(ctx.messages, msg::kWalkSystemByte, next_ev.status);
        se.kept = false;
        break;
      case EventKind::kStrayData:
        print_to(ctx.messages, msg::kCutStrayData, next_ev.status);
        se.kept = false;
        break;
    }
    run_time = time;
    orig_time = time;
    cur = next_ev.next;
  }
  if (!ended && !have_next) {
    // Stopped at e before taking the next event: it follows the cut as it is.
    if (!read_track_event(in, cur, span.end, running, next_ev)) {
      tracked_free(ctx, stretch, kTag);
      return;
    }
    have_next = true;
  }

  // 3. The new chunk.
  uint8_t* out = static_cast<uint8_t*>(tracked_alloc(ctx, static_cast<size_t>(span.end) + 64, kTag));
  int32_t w = at.pos;
  std::memcpy(out, in, static_cast<size_t>(w));
  bool prev_kept = true;    // the event before the next one written stayed
  bool after_cue = false;
  int64_t prev_new = s;     // new time of the last event written at the cut
  if (cue) {
    w += put_delta(out + w, s - (at_time - at.delta));
    std::memcpy(out + w, kCuePoint, sizeof kCuePoint);
    w += static_cast<int32_t>(sizeof kCuePoint);
    after_cue = true;
  } else {
    int64_t moved = at_time <= e ? s : at_time - (e - s);
    w += put_event(out + w, in, at, moved - at_time + at.delta, false);
    prev_new = moved;
  }
  for (int32_t i = 0; i < n; ++i) {
    const StretchEvent& se = stretch[i];
    if (se.kept) {
      w += put_event(out + w, in, se.ev, 0, after_cue || !prev_kept);
      after_cue = false;
      prev_new = s;
    }
    prev_kept = se.kept;
  }
  if (have_next) {
    // The first event behind the cut keeps its distance from e; the rest of
    // the chunk follows unchanged.
    int64_t next_time = orig_time + next_ev.delta;
    w += put_event(out + w, in, next_ev, next_time - (e - s) - prev_new, after_cue || !prev_kept);
    std::memcpy(out + w, in + next_ev.next, static_cast<size_t>(span.end - next_ev.next));
    w += span.end - next_ev.next;
  }
  tracked_free(ctx, stretch, kTag);
  store(ctx, buf, out, w);
  tracked_free(ctx, out, kTag);
}

}  // namespace kelvo::internal
