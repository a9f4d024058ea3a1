// Commands that write no tempo change, wait or send into the track but leave
// a row in the cross-track tables for the song-level passes, and the marks,
// which are both a cue point in the track and a row.
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "midi/emitters.h"
#include "base/records.h"
#include "track/command_set.h"

namespace kelvo::internal {

// The wait leaves the time since the last event out of the next delta; the
// row keeps it, and where that delta lies, for the synchronisation pass.
void cmd_sync_wait(ConversionContext& ctx, TrackState& ts, uint8_t) {
  SyncRecord row{ts.out.pos, ts.abstime, ts.in->track_index, ts.pending_delta, ts.seq};
  append_record(ctx, *ts.in->sync, row);
  ts.pending_delta = 0;
}

void cmd_sync_send(ConversionContext& ctx, TrackState& ts, uint8_t) {
  int32_t target = take_byte(ts);
  SyncRecord row{~ts.in->track_index, ts.abstime, target, -1, ts.seq};
  append_record(ctx, *ts.in->sync, row);
}

// 90H/91H set the timer value or the tempo, 92H/93H and 94H/95H change them
// by plus or minus the argument.
void cmd_tempo(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  int32_t value = take_be16(ts);
  int32_t kind;
  switch (command) {
    case 0x90: kind = 2; break;
    case 0x91: kind = 0; break;
    case 0x92: kind = 3; break;
    case 0x93: kind = 3; value = -value; break;
    case 0x94: kind = 1; break;
    default: kind = 1; value = -value; break;
  }
  TempoRecord row{value, ts.abstime, kind, ts.in->track_index, ts.seq};
  append_record(ctx, *ts.in->tempo, row);
}

void write_mark(ConversionContext& ctx, TrackState& ts, uint8_t k) {
  const uint8_t mark = k == 11 ? '!' : '@';
  uint8_t* out = ts.out.here();
  int n = write_vlq(out, ts.pending_delta);
  const uint8_t cue[] = {0xFF, 0x07, 0x03, '[', mark, ']'};
  for (uint8_t b : cue) out[n++] = b;
  ts.out.pos += n;
  ts.pending_delta = 0;
  put_to(ctx.messages, k == 11 ? msg::kCmdMarkBang : msg::kCmdMarkAt);
  // The cue point cancels running status: the next event needs its status byte.
  set_running_status(ctx.midi, ts.mode_byte());
  MarkerRecord row{ts.abstime, ts.in->track_index, static_cast<uint8_t>(k - 10)};
  append_record(ctx, *ts.in->markers, row);
}

}  // namespace kelvo::internal
