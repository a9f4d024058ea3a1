// Reading finished MTrk chunks back: the bounds of a chunk's event area and
// the measuring of one event, for the passes that edit chunks in place.
// Nothing here reads outside [begin, end) of the chunk.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"

namespace kelvo::internal {

// The event area of a chunk: offsets from the chunk start, end clipped to the
// buffer so that a damaged length field never leads the reader outside it.
struct ChunkSpan {
  int32_t begin = 8;
  int32_t end = 8;
};
ChunkSpan chunk_span(const TrackBuffer& buf);

enum class EventKind : uint8_t {
  kChannel,      // status 80..EF, explicit or running
  kMeta,         // FF type len data
  kEndOfTrack,   // FF 2F
  kExclusive,    // F0 or F7, len data
  kSystem,       // F1..F6, F8..FE: one byte, nothing known about it
  kStrayData,    // a data byte where a status was expected: one byte
};

struct TrackEvent {
  int32_t pos = 0;        // offset of the delta time
  int32_t delta = 0;
  int32_t body = 0;       // offset of the status byte (or first data byte)
  int32_t next = 0;       // offset just behind the event
  uint8_t status = 0;     // the status in force (running status for kChannel)
  bool explicit_status = false;
  EventKind kind = EventKind::kChannel;
};

// Reads the event at `pos` of a track chunk. `running` is the channel status
// in force before it (0 when none); channel messages take one data byte for
// Cn and Dn and two for the others. Returns false when the event does not fit
// before `end`.
bool read_track_event(const uint8_t* chunk, int32_t pos, int32_t end, uint8_t running,
                      TrackEvent& ev);

// Reads a variable-length quantity that must end before `end`; returns its
// size, or 0 when it does not.
int read_delta(const uint8_t* chunk, int32_t pos, int32_t end, int32_t& value);

// Writes a delta time, kept inside what four bytes hold.
int put_delta(uint8_t* out, int64_t value);

// The conductor track's walker: meta and exclusive events by their lengths,
// anything else by a fixed size with a note for the message stream.
enum class ConductorNote : uint8_t {
  kNone,
  kChannelCD,  // C0..DF: status and one byte
  kSystem,     // F1..F6, F8..FE: the byte alone
  kOther,      // any other byte: three bytes
};

struct ConductorEvent {
  int32_t pos = 0;
  int32_t delta = 0;
  int32_t next = 0;
  uint8_t byte = 0;
  bool end_of_track = false;
  ConductorNote note = ConductorNote::kNone;
};

bool read_conductor_event(const uint8_t* chunk, int32_t pos, int32_t end, ConductorEvent& ev);

}  // namespace kelvo::internal
