// Placeholder until the note engine lands.
#include "shaping/note_engine.h"

int render_note(ConversionContext&, ChunkWriter&, uint8_t&, uint8_t*, uint16_t, uint16_t,
                int32_t& pending_delta, int16_t, int32_t, int32_t, uint8_t*, uint8_t,
                PitchLfoParams, SlideParams, int16_t&, int16_t&, int16_t&, int16_t&,
                AmpLfoParams, StepTables, uint8_t&, uint8_t, uint8_t, int16_t, FadeState&,
                uint8_t, const uint8_t*, uint8_t) {
  (void)pending_delta;
  return 0;
}
int key_off_notes(ConversionContext&, uint8_t*, const uint8_t*, const uint8_t*, int32_t, int) {
  return 0;
}
void clear_sounding_notes(ConversionContext&) {}
void set_wait_mode(ConversionContext&) {}
void reset_pitch_lfo(ConversionContext&, uint8_t) {}
void reset_amp_lfo(ConversionContext&, uint8_t, uint8_t) {}
