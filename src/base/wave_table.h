// User waveforms for the software LFOs, one slot per registration number
// 8..31. The common section fills it; the modulation code reads it.
#pragma once

#include <cstdint>

namespace kelvo::internal {

inline constexpr int kFirstUserWave = 8;
inline constexpr int kLastUserWave = 31;

struct WaveSlot {
  int32_t count = 0;         // samples
  uint8_t end_mode = 0;      // 0 stop, 1 continue at loop_pos, 2 ping-pong
  int32_t loop_pos = 0;
  int16_t* samples = nullptr;  // tracked block "wavetable[j]", null while empty
};

struct WaveTable {
  WaveSlot slots[kLastUserWave - kFirstUserWave + 1];
};

// The slot of wave number n (8..31), or null for any other number.
inline WaveSlot* wave_slot(WaveTable& t, int n) {
  if (n < kFirstUserWave || n > kLastUserWave) return nullptr;
  return &t.slots[n - kFirstUserWave];
}
inline const WaveSlot* wave_slot(const WaveTable& t, int n) {
  if (n < kFirstUserWave || n > kLastUserWave) return nullptr;
  return &t.slots[n - kFirstUserWave];
}

}  // namespace kelvo::internal
