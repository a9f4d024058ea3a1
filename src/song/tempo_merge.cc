// The tempo map merge: every tempo record of every track becomes a Set Tempo
// event in the conductor track, at its track's synchronised time.
//
// Records are inserted one after another in time order, each after every
// event at or before its time, the following event keeping its absolute
// time. Done as one merge of the conductor's events with the sorted records
// into a fresh block, which gives the same bytes: an original event keeps
// its bytes unless a tempo event now stands right before it, in which case
// only its delta time is written anew.
#include <cstring>

#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "song/event_walker.h"
#include "song/song_passes.h"
#include "song/adjusted_order.h"
#include "song/tempo_arithmetic.h"

namespace kelvo::internal {

namespace {

struct ConductorLayout {
  int32_t events = 0;     // events before End of Track
  int32_t* pos = nullptr; // their delta positions, and behind the last one the End of Track's
  int64_t* time = nullptr;
  int32_t eot = -1;       // position of End of Track's delta, -1 when there is none
  int32_t tail = 0;       // where unreadable or trailing bytes start
  int64_t last_time = 0;  // T: time of the last event before End of Track
  int64_t eot_time = 0;
  int32_t notes = 0;      // events the walker has a message for
  int32_t* note_event = nullptr;
};

void print_note(ConversionContext& ctx, const ConductorEvent& ev) {
  switch (ev.note) {
    case ConductorNote::kChannelCD: print_to(ctx.messages, msg::kTempoWalkChannel, ev.byte); break;
    case ConductorNote::kSystem: print_to(ctx.messages, msg::kWalkSystemByte, ev.byte); break;
    case ConductorNote::kOther: print_to(ctx.messages, msg::kTempoWalkUnknown, ev.byte); break;
    case ConductorNote::kNone: break;
  }
}

// Walks the conductor once to its End of Track, printing the walker's notes.
void map_conductor(ConversionContext& ctx, const TrackBuffer& buf, ConductorLayout& lay) {
  ChunkSpan span = chunk_span(buf);
  int32_t room = (span.end - span.begin) / 2 + 2;
  lay.pos = tracked_alloc_array<int32_t>(ctx, static_cast<size_t>(room), "abstimesort");
  lay.time = tracked_alloc_array<int64_t>(ctx, static_cast<size_t>(room), "abstimesort");
  lay.note_event = tracked_alloc_array<int32_t>(ctx, static_cast<size_t>(room), "abstimesort");
  int64_t t = 0;
  int32_t p = span.begin;
  ConductorEvent ev;
  while (read_conductor_event(buf.data, p, span.end, ev)) {
    print_note(ctx, ev);
    if (ev.end_of_track) {
      lay.eot = p;
      lay.eot_time = t + ev.delta;
      p = ev.next;
      break;
    }
    t += ev.delta;
    if (ev.note != ConductorNote::kNone) lay.note_event[lay.notes++] = lay.events;
    lay.pos[lay.events] = p;
    lay.time[lay.events] = t;
    lay.events += 1;
    lay.last_time = t;
    p = ev.next;
  }
  lay.pos[lay.events] = lay.eot >= 0 ? lay.eot : p;
  lay.tail = p;
  if (lay.eot < 0) lay.eot_time = t;
}

void free_layout(ConversionContext& ctx, ConductorLayout& lay) {
  tracked_free(ctx, lay.note_event, "abstimesort");
  tracked_free(ctx, lay.time, "abstimesort");
  tracked_free(ctx, lay.pos, "abstimesort");
}

// The walk that finds a record's place passes every event at or before its
// time and prints the notes of those it passes again.
void repeat_walk_notes(ConversionContext& ctx, const TrackBuffer& old, const ConductorLayout& lay,
                       int64_t t, int32_t& seen) {
  while (seen < lay.notes && lay.time[lay.note_event[seen]] <= t) ++seen;
  ChunkSpan span = chunk_span(old);
  for (int32_t i = 0; i < seen; ++i) {
    ConductorEvent ev;
    read_conductor_event(old.data, lay.pos[lay.note_event[i]], span.end, ev);
    print_note(ctx, ev);
  }
}

int write_set_tempo(uint8_t* out, int64_t delta, int32_t micros) {
  int n = put_delta(out, delta);
  out[n++] = 0xFF;
  out[n++] = 0x51;
  out[n++] = 0x03;
  out[n++] = static_cast<uint8_t>(micros >> 16);
  out[n++] = static_cast<uint8_t>(micros >> 8);
  out[n++] = static_cast<uint8_t>(micros);
  return n;
}

// Copies one original event: whole, or with a new delta when a tempo event
// was just put in front of it.
int copy_event(uint8_t* out, const uint8_t* chunk, int32_t from, int32_t to, int32_t end,
               bool new_delta, int64_t delta) {
  if (!new_delta) {
    std::memcpy(out, chunk + from, static_cast<size_t>(to - from));
    return to - from;
  }
  int32_t old;
  int k = read_delta(chunk, from, end, old);
  int n = put_delta(out, delta);
  std::memcpy(out + n, chunk + from + k, static_cast<size_t>(to - from - k));
  return n + (to - from - k);
}

}  // namespace

void merge_tempo(ConversionContext& ctx, TrackBuffer& conductor, TempoTable& tempo,
                 const SyncTable& sync, uint8_t timer_a) {
  int32_t count = tempo.count;
  if (count <= 0 || !conductor.data || conductor.capacity < 8) return;

  // Adjusted times and the stable sort of the table.
  int64_t* times = sort_by_adjusted_time(ctx, tempo.rows, count, sync, [](const TempoRecord& r) {
    return moment_key(r.abstime, r.seq);
  });

  ConductorLayout lay;
  map_conductor(ctx, conductor, lay);

  // Room: the chunk, ten bytes per record (four of delta, six of event), 1 KiB.
  ChunkSpan span = chunk_span(conductor);
  int64_t room = static_cast<int64_t>(span.end) + 10 * static_cast<int64_t>(count) + 1024;
  if (room < conductor.capacity) room = conductor.capacity;
  uint8_t* out = static_cast<uint8_t*>(tracked_alloc(ctx, static_cast<size_t>(room), "Mtrk"));
  std::memcpy(out, conductor.data, 8);
  const uint8_t* in = conductor.data;
  int32_t w = 8;

  TempoState state;
  int64_t prev = 0;        // time of the last event written
  int64_t end_time = lay.last_time;
  int32_t seen_notes = 0;
  bool tempo_before = false;
  int32_t r = 0;
  auto insert = [&](int32_t i) {
    int64_t t = times[i];
    if (t > end_time) {
      end_time = t;
    } else {
      repeat_walk_notes(ctx, conductor, lay, t, seen_notes);
    }
    int32_t micros = apply_tempo_record(ctx, state, tempo.rows[i], timer_a != 0);
    w += write_set_tempo(out + w, t - prev, micros);
    prev = t;
    tempo_before = true;
  };
  for (int32_t e = 0; e < lay.events; ++e) {
    while (r < count && times[r] < lay.time[e]) insert(r++);
    w += copy_event(out + w, in, lay.pos[e], lay.pos[e + 1], span.end, tempo_before, lay.time[e] - prev);
    prev = lay.time[e];
    tempo_before = false;
  }
  while (r < count) insert(r++);
  if (lay.eot >= 0) {
    int64_t d = lay.eot_time - prev;
    w += copy_event(out + w, in, lay.eot, lay.tail, span.end, tempo_before, d < 0 ? 0 : d);
  }
  std::memcpy(out + w, in + lay.tail, static_cast<size_t>(span.end - lay.tail));
  w += span.end - lay.tail;
  set_chunk_length(out, w - 8);

  free_layout(ctx, lay);
  tracked_free(ctx, times, "abstimesort");
  tracked_free(ctx, conductor.data, "Mtrk");
  conductor.data = out;
  conductor.capacity = static_cast<int32_t>(room);
}

}  // namespace kelvo::internal
