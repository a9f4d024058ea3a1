/*
 * Both functions look up the slot first and answer 0 without one.
 */
#include "shaping/wave_read.h"

namespace kelvo::internal {

int16_t wave_sample(const WaveTable& waves, int wave, int32_t index) {
  const WaveSlot* slot = wave_slot(waves, wave);
  if (!slot || slot->count <= 0 || !slot->samples) return 0;
  if (index < 0) index = 0;
  // Of 4 samples, index 9 reads sample 3; the count test above keeps this from going negative.
  if (index >= slot->count) index = slot->count - 1;
  return slot->samples[index];
}

int32_t wave_count(const WaveTable& waves, int wave) {
  const WaveSlot* slot = wave_slot(waves, wave);
  if (!slot || !slot->samples || slot->count < 0) return 0;
  return slot->count;
}

}  // namespace kelvo::internal
