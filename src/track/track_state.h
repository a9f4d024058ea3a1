// The interpreter's state for one track, built afresh for every track.
#pragma once

#include <cstdint>

#include "base/track_buffer.h"
#include "base/zmd_image.h"
#include "shaping/note_params.h"
#include "shaping/voice_state.h"
#include "base/records.h"
#include "track/convert_track.h"

namespace kelvo::internal {

// The voice (what the note engine reads and changes) and the interpreter's
// own fields.
struct TrackState : VoiceState {
  const TrackInputs* in = nullptr;

  // Position and time.
  int32_t read_pos = 0;
  int32_t track_start = 0;
  int32_t abstime = 0;
  int32_t seq = 0;
  ChunkWriter out;  // the chunk; out.pos is the write position
  bool fm_track = false;

  // Channel-voice values.
  int16_t base_velocity = 127;
  int32_t pan = 64;

  // Note bookkeeping (0xFF ends a list).
  uint16_t step = 0;
  uint16_t gate = 0;
  uint8_t release_mode = 0;

  // The slide settings put aside by the slide switch.
  int32_t slide_saved[4] = {};  // slide_amount, slide_fine, slide_delay, slide_mode

  // Repeats, jumps, raw data.
  int32_t* loop = nullptr;      // "LOOP": passes finished per level
  int32_t* loop_max = nullptr;  // "LOOPMAX": repeat count per level
  int32_t loop_capacity = 0;
  int32_t repeat_depth = 0;
  int32_t do_pos = 0;
  int32_t loop_pass = 0;
  uint8_t dc_done = 0;
  uint8_t ds_done = 0;
  int32_t segno_pos = -1;
  int32_t coda_pos = -1;
  uint8_t raw_status = 0;
  int32_t raw_count = 0;
  uint8_t raw_buffer[1024];
  // An exclusive message longer than raw_buffer goes out in parts: set once
  // its first part (F0 without F7) is written, until the part with F7.
  uint8_t raw_exclusive_open = 0;

  // Outputs reported to the driver.
  int32_t loop_start_time = 0;
  int32_t loop_end_time = 0;

  // Bounds of the work of one track (damaged or hostile input).
  bool stopped = false;             // set to end the track where it stands
  int64_t command_count = 0;        // commands dispatched so far
  int32_t still_time = 0;           // abstime of the last commands counted
  int32_t still_commands = 0;       // commands counted in a row at still_time
  bool closing_fade_started = false;
  int32_t closing_fade_delay = 0;   // fade_delay when the closing fade last started

  // The mode byte for set_running_status after meta and exclusive events.
  uint8_t mode_byte() const { return in->running_status_mode == 1 ? 0xFE : 0xFF; }
};

// A track's state at its start, for the inputs.
void init_track_state(TrackState& ts, const TrackInputs& in);

}  // namespace kelvo::internal
