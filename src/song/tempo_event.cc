/*
 * Appends a seven-byte Set Tempo event with delta time zero, after rejecting a BPM outside 30 to
 * 300.
 */
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "song/conductor_events.h"
#include "song/tempo_math.h"

namespace kelvo::internal {

void write_tempo_event(ConversionContext& ctx, ChunkWriter& w, int32_t bpm) {
  if (bpm < 30 || bpm > 300) fatal_message(ctx, 1, msg::kIllegalTempo);
  int32_t us = tempo_microseconds(ctx, bpm);
  reserve(ctx, w, 7);
  uint8_t* p = w.here();
  p[0] = 0x00;
  p[1] = 0xFF;
  p[2] = 0x51;
  p[3] = 0x03;
  // Big-endian 24-bit microseconds: 120 BPM gives 500000, stored as 07 A1 20.
  p[4] = static_cast<uint8_t>(us >> 16);
  p[5] = static_cast<uint8_t>(us >> 8);
  p[6] = static_cast<uint8_t>(us);
  w.pos += 7;
}

}  // namespace kelvo::internal
