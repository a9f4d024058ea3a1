// What the signature file gives the rest of the conversion: track names,
// the signature list and the copyright text, and the common section's result.
#pragma once

#include <cstdint>

namespace kelvo::internal {

inline constexpr int kInstrumentSlots = 80;
inline constexpr int kInstrumentNameBytes = 256;
inline constexpr int kSignaturePairs = 50;
inline constexpr int kCopyrightBytes = 100;

// 80 slots of 256 bytes (tag "instname[i]"); slot k-1 belongs to ZMD track k.
struct InstrumentNameTable {
  char* slots[kInstrumentSlots] = {};
};

// (bar, code) pairs of signed 16-bit words, ended by -1 in place of a bar.
struct SignatureList {
  int16_t words[kSignaturePairs * 2 + 1] = {-1};
};

struct CopyrightText {
  char text[kCopyrightBytes + 1] = {};
};

struct CommonResult {
  int32_t timebase = 192;  // clocks per whole note
};

}  // namespace kelvo::internal
