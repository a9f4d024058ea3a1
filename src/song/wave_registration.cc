/*
 * Reads one waveform definition from the file image into its slot in the context and returns the
 * position just behind its samples. Number and extent are checked before the slot is touched.
 */
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "song/conductor_events.h"

namespace kelvo::internal {

int64_t register_waveform(ConversionContext& ctx, const ZmdImage& zmd, int64_t command_pos) {
  int32_t count = image_be16(zmd, command_pos + 1);
  int number = image_byte(zmd, command_pos + 3);
  uint8_t end_mode = image_byte(zmd, command_pos + 4);
  int32_t loop_pos = image_be16(zmd, command_pos + 5);
  int64_t samples = command_pos + 7;
  if (number > kLastUserWave) fatal(ctx, 1, msg::kWaveNumberTooLarge, number);
  if (number < kFirstUserWave) fatal(ctx, 1, msg::kWaveNumberReserved, number);
  // Two bytes per sample: with count 3 and command_pos 100, the samples start at 107 and the data
  // must reach to 113.
  require_in_file(ctx, zmd, command_pos, samples + 2 * static_cast<int64_t>(count));

  WaveSlot& slot = *wave_slot(ctx.waves, number);
  // A number registered again replaces the earlier waveform.
  tracked_free(ctx, slot.samples, "wavetable[j]");
  // Cleared so that the slot holds no freed pointer while the new array is allocated.
  slot.samples = nullptr;
  slot.count = count;
  slot.end_mode = end_mode;
  slot.loop_pos = loop_pos;
  slot.samples = tracked_alloc_array<int16_t>(ctx, static_cast<size_t>(count), "wavetable[j]");
  for (int32_t i = 0; i < count; ++i) slot.samples[i] = static_cast<int16_t>(image_be16(zmd, samples + 2 * i));
  return samples + 2 * static_cast<int64_t>(count);
}

}  // namespace kelvo::internal
