// Notes keyed without a duration (CDH) stay in held_notes until BFH or the
// end of the track releases them together with whatever the note engine
// left sounding.
#include <cstring>

#include "base/context.h"
#include "base/track_buffer.h"
#include "shaping/note_engine.h"
#include "track/command_set.h"
#include "track/handlers.h"

namespace kelvo::internal {

constexpr int kHeldPlaces = 8;
// Three lists of at most nine notes, a note-off of at most seven bytes each.
constexpr int32_t kReleaseRoom = 3 * 9 * 7;

void cmd_held_key_on(ConversionContext& ctx, TrackState& ts, uint8_t) {
  // Only seven bits of a note number reach the file; the held list keeps
  // those, so that two bytes naming the same note are one held note.
  uint8_t note = static_cast<uint8_t>(take_byte(ts) & 0x7F);
  if (ts.held_notes[0] == kNoNote && ts.note_slots[0] == kNoNote) put_pitch_bend(ctx, ts);
  int free_place = 0;
  while (free_place < kHeldPlaces && ts.held_notes[free_place] != kNoNote) {
    if (ts.held_notes[free_place] == note) return;
    ++free_place;
  }
  if (free_place < kHeldPlaces) {
    ts.held_notes[free_place] = note;
    ts.held_notes[free_place + 1] = kNoNote;
  }
  put_note_on(ctx, ts, note, ts.velocity);
}

// Note-offs for one list; the first event of all carries pending_delta.
static void key_off_list(ConversionContext& ctx, TrackState& ts, uint8_t* list, int length) {
  int n = key_off_notes(ctx, ts.out.here(), list, nullptr, ts.pending_delta, ts.midi_channel);
  ts.out.pos += n;
  if (n > 0) ts.pending_delta = 0;
  std::memset(list, kNoNote, static_cast<size_t>(length));
}

void release_sounding_notes(ConversionContext& ctx, TrackState& ts) {
  // At the end of a track no headroom check has run since the last command.
  reserve(ctx, ts.out, kReleaseRoom);
  uint8_t* current = ts.note_slots;
  uint8_t* previous = ts.note_slots + 9;
  if (current[0] != kRestNote) {
    if (ts.held_notes[0] == kNoNote) {
      key_off_list(ctx, ts, previous, 9);
      std::memset(current, kNoNote, 9);
    } else {
      if (current[0] != kNoNote) key_off_list(ctx, ts, current, 9);
      key_off_list(ctx, ts, ts.held_notes, 9);
    }
  } else if (ts.held_notes[0] != kNoNote) {
    key_off_list(ctx, ts, ts.held_notes, 9);
  }
}

void cmd_release_all(ConversionContext& ctx, TrackState& ts, uint8_t) {
  release_sounding_notes(ctx, ts);
}

}  // namespace kelvo::internal
