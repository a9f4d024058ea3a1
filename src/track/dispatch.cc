// The command table maps every command byte to its handler; a byte no
// command claims is noted on the console and taken as a one-byte command.
// The note or rest command, most of every song, is called first and inline.
#include "track/dispatch.h"

#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/zmd_image.h"
#include "track/handlers.h"
#include "track/note_command.h"
#include "track/track_limits.h"
#include "track/track_state.h"

namespace kelvo::internal {

namespace {

// After every command: a finished fade-out ends the track; a finished
// fade-in settles at full level.
bool fade_out_complete(TrackState& ts) {
  FadeState& f = ts.fade;
  if (f.fade_state == kFadeOut && f.fade_level <= 0) return true;
  if (f.fade_state == kFadeIn) {
    int limit = f.fade_kind == kFadeMaster16H ? 100 : 127;
    if (f.fade_level > limit) {
      f.fade_fraction = 0;
      f.fade_state = kFadeNone;
      f.fade_level = static_cast<int16_t>(f.fade_kind == kFadeMaster16H ? 100 : 128);
    }
  }
  return false;
}

}  // namespace

bool run_dispatch_loop(ConversionContext& ctx, TrackState& ts) {
  const ZmdImage& zmd = *ts.in->zmd;
  while (!ts.stopped && ts.read_pos < ts.in->end_pos) {
    const uint8_t c = image_byte(zmd, ts.read_pos);
    if (c == 0xFF) break;
    grow_before_command(ctx, ts.out);
    count_track_command(ctx, ts);
    ts.seq += 1;
    ts.read_pos += 1;
    if (c <= kRestNote) note_or_rest(ctx, ts, c);
    else if (CommandHandler h = kCommands[c].handler) h(ctx, ts, c);
    else print_to(ctx.messages, msg::kUnassignedCommand, static_cast<unsigned>(c));
    if (fade_out_complete(ts)) return true;
  }
  // A track of a whole file meets its end mark inside the file (or ends by
  // [fine] or a jump); one that got to the guard bytes behind the data was
  // cut off. A track that starts outside the file was reported already.
  if (!ts.stopped && ts.read_pos >= zmd.size && ts.track_start < zmd.size)
    print_to(ctx.messages, msg::kTrackTruncated, static_cast<int>(ts.in->track_index + 1));
  return false;
}

}  // namespace kelvo::internal
