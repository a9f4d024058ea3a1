// What the note engine reads and changes of a track with every note-type
// event: the track's voice. The interpreter's track state is one of these
// with its own fields beside.
#pragma once

#include <cstdint>
#include <cstring>

#include "shaping/note_params.h"

namespace kelvo::internal {

struct VoiceState {
  int32_t pending_delta = 0;  // clocks since the last event written
  int32_t midi_channel = 0;
  int16_t velocity = 127;
  int16_t volume = 100;

  // Note lists (0xFF ends a list): the current one, then the one keyed last.
  uint8_t note_slots[18];
  uint8_t held_notes[9];  // keyed by the immediate key-on command
  uint8_t tie_open = 0;
  uint8_t omit_key_off = 0;
  uint8_t slide_done = 0;
  uint8_t bend_legato = 0;
  uint8_t modulation_enables = 0;

  // The four bend components, always written together.
  int16_t bend_base = 0;
  int16_t bend_slide_offset = 0;
  int16_t bend_legato_offset = 0;
  int16_t bend_lfo_offset = 0;

  PitchLfoParams pitch;
  AmpLfoParams amp;
  SlideParams slide;
  StepTables tables;
  FadeState fade;

  uint8_t exclusive_header[4] = {0x41, 0x10, 0x42, 0x12};
  uint8_t bend_interval = 1;        // -B: clocks between generated changes
  uint8_t running_status_mode = 1;  // 1 = on, passed to the exclusive writer

  VoiceState() {
    std::memset(note_slots, kNoNote, sizeof note_slots);
    std::memset(held_notes, kNoNote, sizeof held_notes);
  }

  bool operator==(const VoiceState&) const = default;
};

// One note-type event as the engine receives it.
struct NoteEvent {
  uint16_t step = 0;   // clocks until the next event
  uint16_t gate = 0;   // clocks the notes sound; kTieGate = tie
  int32_t strum = 0;   // clocks between the key-ons of a chord's notes
};

}  // namespace kelvo::internal
