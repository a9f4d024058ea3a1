// Exclusive messages, raw MIDI data blocks and effect sends.
//
// Raw blocks (ECH) carry MIDI bytes as a sequencer would send them: status
// bytes, running status, exclusives split over several blocks. What cannot
// stand in a track chunk is dropped rather than written: a data byte with no
// status to belong to, and system messages other than exclusives (their data
// bytes are skipped up to the next status). An exclusive longer than
// raw_buffer is written in parts, F0 ... without F7 first and F7 ...
// continuations after it, so the message stays whole in the file.
#include "base/context.h"
#include "base/track_buffer.h"
#include "midi/emitters.h"
#include "track/command_set.h"

namespace kelvo::internal {

namespace {

constexpr uint8_t kExclusiveStatus = 0xF0;
constexpr uint8_t kExclusiveEnd = 0xF7;
constexpr int32_t kRawBufferSize = sizeof(TrackState::raw_buffer);

// One exclusive event from the collected bytes: F0 for the first part of a
// message, F7 for a continuation; `last` adds the closing F7.
void write_raw_exclusive(ConversionContext& ctx, TrackState& ts, bool last) {
  uint8_t* out = ts.out.here();
  int n = write_vlq(out, ts.pending_delta);
  out[n++] = ts.raw_exclusive_open ? kExclusiveEnd : kExclusiveStatus;
  n += write_vlq(out + n, ts.raw_count + (last ? 1 : 0));
  for (int32_t i = 0; i < ts.raw_count; ++i) out[n++] = ts.raw_buffer[i];
  if (last) out[n++] = kExclusiveEnd;
  ts.out.pos += n;
  ts.pending_delta = 0;
  ts.raw_count = 0;
  ts.raw_exclusive_open = last ? 0 : 1;
  set_running_status(ctx.midi, ts.mode_byte());
}

void collect_exclusive_byte(ConversionContext& ctx, TrackState& ts, uint8_t b) {
  if (ts.raw_count == kRawBufferSize) write_raw_exclusive(ctx, ts, false);
  ts.raw_buffer[ts.raw_count++] = b;
}

// An exclusive that will not be finished: a part already written is closed
// with what was collected, so the file holds no unterminated message; a
// message not yet begun is dropped.
void abandon_raw_exclusive(ConversionContext& ctx, TrackState& ts) {
  if (ts.raw_exclusive_open) write_raw_exclusive(ctx, ts, true);
  ts.raw_count = 0;
}

void take_raw_status(ConversionContext& ctx, TrackState& ts, uint8_t b) {
  if (ts.raw_status == kExclusiveStatus) abandon_raw_exclusive(ctx, ts);
  // A new status starts a new message; nothing collected before it belongs to it.
  ts.raw_count = 0;
  ts.raw_status = b > kExclusiveStatus ? 0 : b;
}

void take_raw_data(ConversionContext& ctx, TrackState& ts, uint8_t b) {
  uint8_t status = ts.raw_status;
  if (status == 0) return;
  if (status >= 0xC0 && status <= 0xDF) {
    ts.out.pos += write_event2(ctx.midi, ts.out.here(), ts.pending_delta, status, b);
    ts.pending_delta = 0;
    ts.raw_count = 0;
    return;
  }
  ts.raw_buffer[ts.raw_count++] = b;
  if (ts.raw_count == 2) {
    ts.out.pos += write_event3(ctx.midi, ts.out.here(), ts.pending_delta, status,
                               ts.raw_buffer[0], ts.raw_buffer[1]);
    ts.pending_delta = 0;
    ts.raw_count = 0;
  }
}

}  // namespace

void cmd_exclusive(ConversionContext& ctx, TrackState& ts, uint8_t) {
  const ZmdImage& zmd = *ts.in->zmd;
  int32_t count = 0;
  while (image_byte(zmd, static_cast<int64_t>(ts.read_pos) + count) != 0xFF) ++count;
  reserve(ctx, ts.out, count + 16);
  uint8_t* out = ts.out.here();
  int n = write_vlq(out, ts.pending_delta);
  out[n++] = kExclusiveStatus;
  n += write_vlq(out + n, count + 5);
  for (uint8_t b : ts.exclusive_header) out[n++] = b;
  for (int32_t i = 0; i < count; ++i) out[n++] = image_byte(zmd, ts.read_pos + i);
  out[n++] = kExclusiveEnd;
  ts.out.pos += n;
  ts.read_pos += count + 1;
  set_running_status(ctx.midi, ts.mode_byte());
  ts.pending_delta = 0;
}

void cmd_exclusive_header(ConversionContext&, TrackState& ts, uint8_t) {
  for (int i = 0; i < 3; ++i) ts.exclusive_header[i] = take_byte(ts);
  ts.exclusive_header[3] = 0x12;
}

void cmd_raw_block(ConversionContext& ctx, TrackState& ts, uint8_t) {
  const ZmdImage& zmd = *ts.in->zmd;
  int32_t n = take_be16(ts);
  // At most three bytes out per byte in, plus a carried exclusive part.
  reserve(ctx, ts.out, 3 * n + kRawBufferSize + 64);
  // Inside an exclusive every byte up to F7 is data; a block that carries an
  // exclusive on starts with its status test like any other.
  bool copying = false;
  for (; n > 0; --n) {
    uint8_t b = image_byte(zmd, ts.read_pos++);
    if (copying) {
      if (b == kExclusiveEnd) {
        write_raw_exclusive(ctx, ts, true);
        copying = false;
      } else {
        collect_exclusive_byte(ctx, ts, b);
      }
    } else if (b == kExclusiveEnd && ts.raw_status == kExclusiveStatus) {
      // The end of an exclusive carried over from the previous block.
      write_raw_exclusive(ctx, ts, true);
    } else if (b & 0x80) {
      take_raw_status(ctx, ts, b);
      copying = ts.raw_status == kExclusiveStatus;
    } else if (ts.raw_status == kExclusiveStatus) {
      collect_exclusive_byte(ctx, ts, b);
      copying = true;
    } else {
      take_raw_data(ctx, ts, b);
    }
  }
  // Running status and an unfinished exclusive carry over only into a block
  // that follows at once.
  bool next_is_raw_block =
      ts.read_pos < ts.in->end_pos && image_byte(zmd, ts.read_pos) == 0xEC;
  if (!next_is_raw_block) {
    if (ts.raw_status == kExclusiveStatus) abandon_raw_exclusive(ctx, ts);
    ts.raw_status = 0;
  }
}

void cmd_effect_sends(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint8_t a = take_byte(ts);
  uint8_t b = take_byte(ts);
  uint8_t c = take_byte(ts);
  if (ts.exclusive_header[0] == 0x41 && ts.exclusive_header[2] == 0x16) {
    if (b == 0xFF) return;
    int part = a == 0xFF ? ts.midi_channel : a - 1;
    const uint8_t data[] = {0x03, 0x00, static_cast<uint8_t>(part * 16 + 6), b};
    ts.out.pos += write_exclusive(ctx.midi, ts.out.here(), ts.pending_delta, ts.exclusive_header,
                                  data, 4, 1, ts.in->running_status_mode);
    return;
  }
  if (a != 0xFF) put_controller(ctx, ts, 91, a);
  if (b != 0xFF) put_controller(ctx, ts, 93, b);
  if (c != 0xFF) put_controller(ctx, ts, 94, c);
}

}  // namespace kelvo::internal
