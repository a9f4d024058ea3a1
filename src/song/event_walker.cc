/*
 * Measures single events in a finished chunk, so that a caller can step through it by passing each
 * `next` back in as the new `pos`. Both readers take the delta time first, then let the first byte
 * behind it decide how the length is found, and return false once the event would pass `end`. They
 * keep no state of their own: the caller of read_track_event must carry the status of the last
 * channel event along as `running`.
 */
#include "song/event_walker.h"

#include "base/track_buffer.h"
#include "midi/emitters.h"

namespace kelvo::internal {

ChunkSpan chunk_span(const TrackBuffer& buf) {
  ChunkSpan s;
  if (!buf.data || buf.capacity < 8) return s;
  // Unsigned and summed in 64 bits, a length field of 0xFFFFFFFF gives a huge end that the clip
  // below brings back to the capacity, not a negative one.
  int64_t end = 8 + static_cast<int64_t>(static_cast<uint32_t>(chunk_length(buf.data)));
  if (end > buf.capacity) end = buf.capacity;
  s.end = static_cast<int32_t>(end);
  return s;
}

int read_delta(const uint8_t* chunk, int32_t pos, int32_t end, int32_t& value) {
  if (pos < 0 || pos >= end) return 0;
  return read_vlq_bounded(chunk + pos, chunk + end, value);
}

int put_delta(uint8_t* out, int64_t value) {
  if (value < 0) value = 0;
  if (value > 0x0FFFFFFF) value = 0x0FFFFFFF;
  return write_vlq(out, static_cast<int32_t>(value));
}

// A length-prefixed body (meta data, exclusive data) starting at `p`.
static bool skip_counted(const uint8_t* chunk, int32_t p, int32_t end, int32_t& next) {
  int32_t n = 0;
  int k = read_delta(chunk, p, end, n);
  if (k == 0 || n < 0) return false;
  // The 64-bit sum cannot wrap for a large `n`. With p = 20, a one-byte length and n = 5 the event
  // ends at 26, which may equal `end`.
  int64_t after = static_cast<int64_t>(p) + k + n;
  if (after > end) return false;
  next = static_cast<int32_t>(after);
  return true;
}

bool read_track_event(const uint8_t* chunk, int32_t pos, int32_t end, uint8_t running,
                      TrackEvent& ev) {
  // After a failed read `next` is still 0, so it must not be used to step on.
  ev = TrackEvent{};
  ev.pos = pos;
  int k = read_delta(chunk, pos, end, ev.delta);
  if (k == 0) return false;
  int32_t p = pos + k;
  if (p >= end) return false;
  ev.body = p;
  uint8_t b = chunk[p];
  if (b == 0xFF) {
    ev.status = b;
    ev.explicit_status = true;
    if (p + 1 >= end) return false;
    ev.kind = chunk[p + 1] == 0x2F ? EventKind::kEndOfTrack : EventKind::kMeta;
    return skip_counted(chunk, p + 2, end, ev.next);
  }
  if (b == 0xF0 || b == 0xF7) {
    ev.status = b;
    ev.explicit_status = true;
    ev.kind = EventKind::kExclusive;
    return skip_counted(chunk, p + 1, end, ev.next);
  }
  if (b > 0xF0) {
    ev.status = b;
    ev.explicit_status = true;
    ev.kind = EventKind::kSystem;
    ev.next = p + 1;
    return true;
  }
  uint8_t status = b;
  if (b & 0x80) {
    ev.explicit_status = true;
    ++p;
  } else if (running & 0x80) {
    status = running;
  } else {
    ev.status = b;
    ev.kind = EventKind::kStrayData;
    ev.next = p + 1;
    return true;
  }
  ev.status = status;
  ev.kind = EventKind::kChannel;
  int data = ((status & 0xE0) == 0xC0) ? 1 : 2;  // Cn, Dn
  if (static_cast<int64_t>(p) + data > end) return false;
  ev.next = p + data;
  return true;
}

bool read_conductor_event(const uint8_t* chunk, int32_t pos, int32_t end, ConductorEvent& ev) {
  ev = ConductorEvent{};
  ev.pos = pos;
  int k = read_delta(chunk, pos, end, ev.delta);
  if (k == 0) return false;
  int32_t p = pos + k;
  if (p >= end) return false;
  uint8_t b = chunk[p];
  ev.byte = b;
  if (b == 0xFF) {
    if (p + 1 >= end) return false;
    ev.end_of_track = chunk[p + 1] == 0x2F;
    return skip_counted(chunk, p + 2, end, ev.next);
  }
  if (b == 0xF0 || b == 0xF7) return skip_counted(chunk, p + 1, end, ev.next);
  // Running status is not followed here, and `size` includes the byte at `p` itself.
  int size = 3;
  if (b >= 0xC0 && b <= 0xDF) {
    ev.note = ConductorNote::kChannelCD;
    size = 2;
  } else if (b > 0xF0) {
    ev.note = ConductorNote::kSystem;
    size = 1;
  } else {
    ev.note = ConductorNote::kOther;
  }
  if (static_cast<int64_t>(p) + size > end) return false;
  ev.next = p + size;
  return true;
}

}  // namespace kelvo::internal
