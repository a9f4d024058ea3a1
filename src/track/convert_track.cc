// convert_track: the frame of the interpreter. It builds the track's state,
// classifies its channel, writes the set-up events, runs the dispatch loop
// and finishes the chunk.
#include "track/convert_track.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/context.h"
#include "base/messages.h"
#include "base/meta_text.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "shaping/note_engine.h"
#include "track/dispatch.h"
#include "track/handlers.h"
#include "track/track_limits.h"
#include "track/track_state.h"

namespace kelvo::internal {

namespace {

// Builds one MTrk chunk from header to End of Track. convert_track fills a TrackState, writes an
// eight-byte header whose length is still zero, and classifies the channel byte; a converted
// channel gets its set-up events and then the dispatch loop, a skipped one just a progress line.
// The writers here append at ts.out.pos, and time that has passed without an event waits in
// pending_delta for the next one. Room must be reserved before bytes are put. The length is filled
// in last, when the final size and the final block are known.
struct ChannelClass {
  bool converted;
  bool fm;
  int32_t midi_channel;
  const char* text;  // progress text, printed with `number`
  int number;
  ChannelKind kind;
};

// Byte 8 is the ninth FM channel or the first ADPCM one, depending on fm_tracks. Bytes 9 to 24
// become MIDI channels 0 to 15 and are printed from 1: byte 12 gives channel 3 and number 4. ADPCM
// numbering goes on from byte 8, so byte 25 prints as 2.
ChannelClass classify_channel(int32_t c, uint8_t fm_tracks) {
  if (c >= 0 && c <= 7) {
    if (fm_tracks) return {true, true, c, msg::kOpmConverting, c + 1, ChannelKind::kFm};
    return {false, false, c, msg::kFmSkipped, c + 1, ChannelKind::kFm};
  }
  if (c == 8) {
    if (fm_tracks) return {true, true, 8, msg::kOpmConverting, 9, ChannelKind::kFm};
    return {false, false, 8, msg::kAdpcmSkipped1, 1, ChannelKind::kAdpcm};
  }
  if (c >= 9 && c <= 24) return {true, false, c - 9, msg::kMidiConverting, c - 8, ChannelKind::kMidi};
  return {false, false, 0, msg::kAdpcmSkipped, c - 23, ChannelKind::kAdpcm};
}

// Does not check the capacity; the caller has to reserve first.
void put_byte(TrackState& ts, uint8_t b) { ts.out.buffer.data[ts.out.pos++] = b; }

// The track-name meta event; it cancels running status.
void write_track_name(ConversionContext& ctx, TrackState& ts, const char* name) {
  if (!name) return;
  std::string text = meta_text(ctx, name, std::strlen(name));
  size_t len = text.size();
  // With no name or an empty text nothing is written, and pending_delta stays for the next event.
  if (len == 0) return;
  reserve(ctx, ts.out, static_cast<int32_t>(len) + 16);
  ts.out.pos += write_vlq(ts.out.here(), ts.pending_delta);
  ts.pending_delta = 0;
  put_byte(ts, 0xFF);
  put_byte(ts, 0x03);
  ts.out.pos += write_vlq(ts.out.here(), static_cast<int32_t>(len));
  std::memcpy(ts.out.here(), text.data(), len);
  ts.out.pos += static_cast<int32_t>(len);
}

// -i: the initialisation sequence goes out once per channel and pass; later
// tracks on the channel wait the same time, so all start together.
void write_channel_initialisation(ConversionContext& ctx, TrackState& ts) {
  int32_t interval = ts.in->reset_interval;
  // The product is taken in 64 bits, so the check sees the full value before abstime is advanced
  // in 32 bits.
  check_track_clock(ctx, ts, 19 * static_cast<int64_t>(interval));
  // A reference into the context, so that setting it below is seen by later tracks on the same
  // channel.
  uint8_t& sent = ctx.midi.channel_reset_sent[ts.midi_channel];
  if (!sent) {
    reserve(ctx, ts.out, 19 * 8 + 8);
    ts.out.pos += write_channel_reset(ctx.midi, ts.out.here(), interval, ts.pending_delta, ts.midi_channel);
    sent = 1;
  } else {
    ts.pending_delta += channel_reset_length(interval);
  }
  ts.abstime += 19 * interval;
}

void write_setup_events(ConversionContext& ctx, TrackState& ts, const ChannelClass& cls) {
  uint8_t mode = ts.mode_byte();
  set_running_status(ctx.midi, mode);
  if (cls.fm) {
    // FM tracks bend over 12 semitones; tell the receiver so.
    set_bend_scaling(ctx.midi, 1);
    reserve(ctx, ts.out, 16);
    int status = 0xB0 + ts.midi_channel;
    // Controllers 101 and 100 at 0 select the pitch bend range, which controller 6 then sets, so
    // the order matters. The literal delta of 0 leaves the start offset in pending_delta for a
    // later event.
    ts.out.pos += write_event3(ctx.midi, ts.out.here(), 0, status, 101, 0);
    ts.out.pos += write_event3(ctx.midi, ts.out.here(), 0, status, 100, 0);
    ts.out.pos += write_event3(ctx.midi, ts.out.here(), 0, status, 6, 12);
  } else {
    set_bend_scaling(ctx.midi, 0);
  }
  print_to(ctx.messages, cls.text, cls.number);
  write_track_name(ctx, ts, ts.in->track_name);
  // Set again because the track name may have cancelled the running status.
  set_running_status(ctx.midi, mode);
  // A negative interval means no initialisation; 0 still sends it.
  if (ts.in->reset_interval >= 0) write_channel_initialisation(ctx, ts);
  reset_controller_memory(ctx.midi);
}

void write_end_of_track(TrackState& ts) {
  ts.out.pos += write_vlq(ts.out.here(), ts.pending_delta);
  ts.pending_delta = 0;
  put_byte(ts, 0xFF);
  put_byte(ts, 0x2F);
  put_byte(ts, 0x00);
}

}  // namespace

// Keeps a pointer to `in`, which must outlive ts. The start offset goes into both clocks, as time
// elapsed and as time not yet written.
void init_track_state(TrackState& ts, const TrackInputs& in) {
  ts.in = &in;
  ts.read_pos = in.read_pos;
  ts.track_start = in.read_pos;
  ts.abstime = in.start_offset;
  ts.pending_delta = in.start_offset;
  ts.fade.fade_delay = in.fade_delay;
  ts.bend_interval = in.bend_interval;
  ts.running_status_mode = static_cast<uint8_t>(in.running_status_mode);
}

TrackResult convert_track(ConversionContext& ctx, const TrackInputs& in, TrackBuffer buffer) {
  TrackState ts;
  init_track_state(ts, in);
  check_track_clock(ctx, ts, 0);

  ts.loop_capacity = 8;
  ts.loop = tracked_alloc_array<int32_t>(ctx, 8, "LOOP");
  ts.loop_max = tracked_alloc_array<int32_t>(ctx, 8, "LOOPMAX");
  clear_sounding_notes(ctx);

  ts.out.buffer = buffer;
  ts.out.size_kb = in.buffer_kb;
  ts.out.pos = 0;
  reserve(ctx, ts.out, 64);
  for (uint8_t b : {uint8_t{'M'}, uint8_t{'T'}, uint8_t{'r'}, uint8_t{'k'}, uint8_t{0}, uint8_t{0},
                    uint8_t{0}, uint8_t{0}})
    put_byte(ts, b);

  bool fade_completed = false;
  ChannelClass cls = classify_channel(in.channel_byte, in.fm_tracks);
  ctx.host.note_track(in.track_index, TrackClass{cls.kind, cls.number, cls.converted});
  if (cls.converted) {
    ts.midi_channel = cls.midi_channel;
    ts.fm_track = cls.fm;
    write_setup_events(ctx, ts, cls);
    fade_completed = run_dispatch_loop(ctx, ts);
  } else {
    print_to(ctx.messages, cls.text, cls.number);
  }

  // Room for the last note-offs and End of Track, whatever the last command
  // wrote.
  reserve(ctx, ts.out, 256);
  // Must come before End of Track, since the note-offs belong inside the chunk.
  if (ts.tie_open && ts.omit_key_off == 0) release_sounding_notes(ctx, ts);
  if (in.sync->count > 0) {
    // Synchronisation inserts events into the finished chunk later.
    int32_t capacity = std::max(ts.out.size_kb * 1024 + 2048, ts.out.pos + 16);
    ts.out.buffer.data = static_cast<uint8_t*>(
        tracked_realloc(ctx, ts.out.buffer.data, static_cast<size_t>(capacity), "MTrk_"));
    ts.out.buffer.capacity = capacity;
  }
  // After a completed fade-out the track ends at once, without waiting out the remaining delta.
  if (fade_completed) ts.pending_delta = 0;
  tracked_free(ctx, ts.loop_max, "LOOPMAX");
  tracked_free(ctx, ts.loop, "LOOP");
  write_end_of_track(ts);

  TrackResult r;
  r.buffer = ts.out.buffer;
  r.read_pos = ts.read_pos;
  r.chunk_size = ts.out.pos;
  // The length field leaves out the eight header bytes: a chunk of 100 bytes stores 92.
  set_chunk_length(ts.out.buffer.data, r.chunk_size - 8);
  r.loop_start_time = ts.loop_start_time;
  r.loop_end_time = ts.loop_end_time;
  put_to(ctx.messages, msg::kTrackDone);
  return r;
}

}  // namespace kelvo::internal
