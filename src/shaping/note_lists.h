// Note lists: up to 8 note numbers in 9 bytes, ended by 0xFF (an empty list
// starts with 0xFF; a list starting with 0x80 is a rest).
#pragma once

#include <cstdint>
#include <cstring>

#include "shaping/engine_state.h"
#include "shaping/note_params.h"

namespace kelvo::internal {

inline constexpr int kListSlots = 8;
inline constexpr int kListBytes = 9;

inline bool list_empty(const uint8_t* list) { return list[0] == kNoNote; }
inline bool list_is_rest(const uint8_t* list) { return list[0] == kRestNote; }

// Notes in the list (at most 8).
int list_count(const uint8_t* list);
bool list_contains(const uint8_t* list, uint8_t note);
// Copies the 8 note slots; the end byte stays as it is.
inline void list_copy(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, kListSlots); }
inline void list_clear(uint8_t* list) { std::memset(list, kNoNote, kListBytes); }
// Appends when absent and there is room.
void list_add(uint8_t* list, uint8_t note);
// Deletes every note of `list` that is also in `other`, closing the gaps.
void list_remove_all(uint8_t* list, const uint8_t* other);

// Counts both lists, sorts `a` ascending in place and reports a difference in
// count; with equal counts sorts `b` too and compares slot by slot. The sort
// is visible: a compared list is keyed on in ascending order.
bool notes_differ(uint8_t* a, uint8_t* b);

// The notes whose note-on the engine wrote and whose note-off it did not;
// inline, as every note-on and note-off asks.
//
// Where a key-on puts its note, in one scan: -1 when the note sounds
// already, else the number of notes sounding.
inline int sounding_slot(const NoteEngineState& e, uint8_t note) {
  int n = 0;
  for (; n < kMaxSoundingNotes && !(e.sounding_notes[n] & 0x80); ++n)
    if (e.sounding_notes[n] == note) return -1;
  return n;
}

// Records a note at its slot; a full list (16 notes) records nothing more,
// though the note-on is still written.
inline void sounding_put(NoteEngineState& e, int slot, uint8_t note) {
  if (slot >= kMaxSoundingNotes) return;
  e.sounding_notes[slot] = note;
  e.sounding_notes[slot + 1] = 0x80;
}

// One pass: each note is read before the gap closing over it can reach it.
inline void sounding_remove(NoteEngineState& e, uint8_t note) {
  int kept = 0;
  for (int i = 0; i < kMaxSoundingNotes && !(e.sounding_notes[i] & 0x80); ++i)
    if (e.sounding_notes[i] != note) e.sounding_notes[kept++] = e.sounding_notes[i];
  e.sounding_notes[kept] = 0x80;
}

}  // namespace kelvo::internal
