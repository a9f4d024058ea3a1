// Repeats, jumps and the endless loop. The track's structure is unrolled
// while it is read: a jump moves read_pos and the commands there are
// converted again, each pass at its own time.
//
// Jump distances come from the file, so every jump by distance is checked:
// one that leaves the track's data ends the track with a warning. The
// remembered positions (track start, segno, coda, [do]) were all reached by
// reading, so jumps to them need no check.
#include <algorithm>

#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "track/command_set.h"
#include "track/handlers.h"
#include "track/track_args.h"
#include "track/track_state.h"

namespace kelvo::internal {

namespace {

// Far deeper than any real song nests; a structure that keeps opening
// repeats without closing them is runaway input.
constexpr int32_t kMaxRepeatDepth = 65536;

void jump_by_distance(TrackState& ts, ConversionContext& ctx, int64_t target) {
  int64_t limit = std::min<int64_t>(ts.in->end_pos, ts.in->zmd->size);
  if (target < ts.track_start || target > limit) {
    print_to(ctx.messages, msg::kJumpOutsideTrack, static_cast<int>(target));
    ts.stopped = true;
    return;
  }
  ts.read_pos = static_cast<int32_t>(target);
}

void push_repeat(ConversionContext& ctx, TrackState& ts, int32_t count) {
  ts.loop[ts.repeat_depth] = 0;
  ts.loop_max[ts.repeat_depth] = count;
  ts.repeat_depth += 1;
  if (ts.repeat_depth == ts.loop_capacity) {
    if (ts.loop_capacity >= kMaxRepeatDepth) fatal(ctx, 1, msg::kRepeatsTooDeep, kMaxRepeatDepth);
    ts.loop_capacity += 8;
    size_t n = static_cast<size_t>(ts.loop_capacity);
    ts.loop = tracked_realloc_array(ctx, ts.loop, n, "LOOP");
    ts.loop_max = tracked_realloc_array(ctx, ts.loop_max, n, "LOOPMAX");
  }
}

}  // namespace

// C1H CFH n: repeat start.
void repeat_start(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint8_t mark = take_byte(ts);
  uint8_t count = take_byte(ts);
  if (mark != 0xCF) {
    put_to(ctx.messages, msg::kRepeatStartBroken);
    return;
  }
  push_repeat(ctx, ts, count);
}

// C2H d: repeat end; back to the body until the count is reached.
void repeat_end(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint16_t d = take_be16(ts);
  int32_t next = ts.read_pos;
  if (ts.repeat_depth == 0) {
    put_to(ctx.messages, msg::kTooManyRepeatEnds);
    put_to(ctx.messages, msg::kShouldNotAppear);
    return;
  }
  int32_t top = ts.repeat_depth - 1;
  ts.loop[top] += 1;
  if (ts.loop[top] < ts.loop_max[top]) {
    int64_t mark = static_cast<int64_t>(next) - d;
    if (image_byte(*ts.in->zmd, mark) != 0xCF) put_to(ctx.messages, msg::kRepeatStartBroken);
    jump_by_distance(ts, ctx, mark + 2);
    return;
  }
  ts.repeat_depth -= 1;
}

// C3H k d: alternative ending k, played only in pass k.
void repeat_ending(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint8_t k = take_byte(ts);
  uint16_t d = take_be16(ts);
  if (ts.repeat_depth == 0) {
    put_to(ctx.messages, msg::kEndingMisplaced);
    put_to(ctx.messages, msg::kShouldNotAppear);
    return;
  }
  if (ts.loop[ts.repeat_depth - 1] + 1 != k) jump_by_distance(ts, ctx, static_cast<int64_t>(ts.read_pos) + d);
}

// C4H d: leave the repeat on its last pass.
void repeat_exit(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint16_t d = take_be16(ts);
  if (ts.repeat_depth == 0) return;
  int32_t top = ts.repeat_depth - 1;
  if (ts.loop[top] + 1 == ts.loop_max[top]) {
    ts.repeat_depth -= 1;
    jump_by_distance(ts, ctx, static_cast<int64_t>(ts.read_pos) + d);
  }
}

// F1H d: skip forward.
void skip(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint16_t d = take_be16(ts);
  jump_by_distance(ts, ctx, static_cast<int64_t>(ts.read_pos) + d);
}

namespace {

// The -l0 marks of the loop's start (0) and end (1), for sequencers that
// play the loop themselves.
void write_loop_mark(ConversionContext& ctx, TrackState& ts, uint8_t which) {
  reserve(ctx, ts.out, 16);
  uint8_t* p = ts.out.here();
  int n = write_vlq(p, ts.pending_delta);
  for (uint8_t b : {uint8_t{0xFF}, uint8_t{0x7F}, uint8_t{0x02}, uint8_t{0x58}, which}) p[n++] = b;
  ts.out.pos += n;
  set_running_status(ctx.midi, ts.mode_byte());
  ts.pending_delta = 0;
}

void dc(ConversionContext& ctx, TrackState& ts, int32_t next) {
  if (ts.dc_done) return;
  put_to(ctx.messages, msg::kDcText);
  ts.dc_done = 1;
  if (ts.coda_pos == -1) ts.coda_pos = next;
  ts.read_pos = ts.track_start;
}

void ds(ConversionContext& ctx, TrackState& ts, int32_t next) {
  put_to(ctx.messages, msg::kDsText);
  if (ts.ds_done) return;
  ts.ds_done = 1;
  if (ts.coda_pos == -1) ts.coda_pos = next;
  if (ts.segno_pos >= 0) ts.read_pos = ts.segno_pos;
}

void loop_start(ConversionContext& ctx, TrackState& ts, int32_t next) {
  put_to(ctx.messages, msg::kDoText);
  ts.do_pos = next;
  ts.loop_start_time = ts.abstime;
  if (ts.in->loop_count == 0) write_loop_mark(ctx, ts, 0);
}

void loop_end(ConversionContext& ctx, TrackState& ts) {
  if (ts.do_pos == 0) {
    put_to(ctx.messages, msg::kLoopWithoutDo);
    return;
  }
  if (ts.loop_pass == 0) ts.loop_end_time = ts.abstime;
  ts.loop_pass += 1;
  if (ts.loop_pass < ts.in->loop_count) {
    ts.read_pos = ts.do_pos;
    return;
  }
  put_to(ctx.messages, msg::kLoopText);
  if (ts.in->loop_count == 0) write_loop_mark(ctx, ts, 1);
  if (ts.in->fade_speed == 0) return;
  // The closing fade restarts each time the passes run out before it ends.
  // When the fade delay has not moved since the last start, the delay is
  // over (or never ran) and a whole round of passes at full fade speed did
  // not end the track, so another round would not either: the track ends
  // here, as at [fine]. A delay still counting down gets its restart.
  if (ts.closing_fade_started && ts.closing_fade_delay == ts.fade.fade_delay) {
    put_to(ctx.messages, msg::kClosingFadeNeverEnds);
    ts.read_pos = ts.in->end_pos;
    ts.stopped = true;
    return;
  }
  ts.closing_fade_started = true;
  ts.closing_fade_delay = ts.fade.fade_delay;
  ts.fade.fade_state = kFadeOut;
  ts.fade.fade_fraction = 0;
  ts.fade.fade_speed2 = static_cast<uint8_t>(2 * ts.in->fade_speed);
  ts.fade.fade_level = 128;
  ts.loop_pass = -1024;
  ts.read_pos = ts.do_pos;
}

}  // namespace


void run_structure_command(ConversionContext& ctx, TrackState& ts, uint8_t k) {
  int32_t next = ts.read_pos;
  switch (k) {
    case 3: dc(ctx, ts, next); break;
    case 4:
      put_to(ctx.messages, msg::kSegnoText);
      ts.segno_pos = next;
      break;
    case 5: ds(ctx, ts, next); break;
    case 6:
      put_to(ctx.messages, msg::kCodaText);
      ts.coda_pos = next;
      break;
    case 7:
      put_to(ctx.messages, msg::kToCodaText);
      if (ts.coda_pos >= 0) ts.read_pos = ts.coda_pos;
      break;
    case 8:
      put_to(ctx.messages, msg::kFineText);
      // The track ends here, properly, even when end_pos lies past the file.
      if (ts.dc_done || ts.ds_done) {
        ts.read_pos = ts.in->end_pos;
        ts.stopped = true;
      }
      break;
    case 9: loop_start(ctx, ts, next); break;
    case 10: loop_end(ctx, ts); break;
    default: break;
  }
}

}  // namespace kelvo::internal
