// Track and common-section commands for building songs in tests and
// tools, beside the note commands of zmd_builder.h.
#pragma once

#include <cstdint>

#include "zmd_builder.h"

inline Bytes program(int p) { return {0xA0, static_cast<uint8_t>(p)}; }  // 1-based
inline Bytes volume(int v) { return {0xB6, static_cast<uint8_t>(127 - v)}; }
inline Bytes pan(int p) { return {0xB4, static_cast<uint8_t>(p)}; }
inline Bytes velocity(int v) { return {0xB9, static_cast<uint8_t>(v)}; }
inline Bytes tempo(int bpm) { return cat({{0x91}, be16(bpm)}); }
inline Bytes send_to(int track) { return {0xAF, static_cast<uint8_t>(track)}; }
inline Bytes wait_here() { return {0x83}; }

// C0H sub-commands.
inline Bytes segno() { return {0xC0, 4}; }
inline Bytes dal_segno() { return {0xC0, 5}; }
inline Bytes coda() { return {0xC0, 6}; }
inline Bytes to_coda() { return {0xC0, 7}; }
inline Bytes loop_start() { return {0xC0, 9}; }
inline Bytes loop_end() { return {0xC0, 10}; }

// Software vibrato: triangle, speed 6 (a cycle of 24 clocks), after 24
// clocks of each note, depth 96 in 1/64 semitones of the driver's scale
// (1024 bend units).
inline Bytes vibrato_on() {
  return cat({{0x99, 0x01, 0xFF}, {0x98, 0x02, 0xFF}, {0xD6}, be16(6), be16(0), {0xE8}, be16(24),
              be16(0xFFFF), {0xE6}, be16(96)});
}
inline Bytes vibrato_off() { return {0xBB, 0x00}; }
