// The run order of one conversion. Everything the conversion uses is owned
// here for the whole run; other subsystems get it by reference for one call
// and hand back blocks they reallocated. Nothing is written to the
// destination before every chunk is complete, and every tracked block is
// released at every ending (exit_program does that).
#include "driver/run.h"

#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "base/context.h"
#include "shaping/engine_state.h"
#include "driver/input.h"
#include "driver/long_options.h"
#include "driver/loop_fit.h"
#include "base/messages.h"
#include "base/options.h"
#include "driver/output.h"
#include "base/report.h"
#include "base/track_buffer.h"
#include "base/tracked_memory.h"
#include "song/common_section.h"
#include "base/records.h"
#include "song/signature_file.h"
#include "song/song_data.h"
#include "song/song_passes.h"
#include "track/convert_track.h"

namespace kelvo::internal {

namespace {

constexpr int kTableSlots = kMaxZmdTracks + 1;  // conductor plus 79 tracks

struct Conversion {
  ConversionOptions options;
  ZmdImage zmd;
  CommonResult common;
  int32_t start_offset = 0;
  InstrumentNameTable names;
  SignatureList signatures;
  CopyrightText copyright;
  TrackTable table;
  TrackBuffer mtrk[kTableSlots];
  int32_t chunk_size[kTableSlots] = {};
  int32_t loop_start_time[kTableSlots] = {};
  int32_t loop_end_time[kTableSlots] = {};
  SyncTable sync;
  TempoTable tempo;
  MarkerTable markers;
};

void resize_track_buffer(ConversionContext& ctx, TrackBuffer& b, int64_t size, const char* tag) {
  if (size > kMaxChunkBytes) fatal_message(ctx, 1, msg::kChunkTooLarge);
  b.capacity = static_cast<int32_t>(size);
  b.data = static_cast<uint8_t*>(tracked_realloc(ctx, b.data, static_cast<size_t>(size), tag));
}

void clear_channel_reset_flags(ConversionContext& ctx) {
  std::memset(ctx.midi.channel_reset_sent, 0, sizeof ctx.midi.channel_reset_sent);
}

// The loop count and the fade's delay are the track's own: -J fits them
// track by track.
struct TrackLoop {
  int32_t loop_count;
  int32_t fade_delay;
};

void convert_one_track(ConversionContext& ctx, Conversion& c, int32_t k, TrackLoop loop) {
  const ConversionOptions& o = c.options;
  TrackInputs in;
  in.zmd = &c.zmd;
  in.read_pos = c.table.track_pos[k];
  in.buffer_kb = o.buffer_kb;
  in.track_index = k - 1;
  in.channel_byte = c.table.channel_byte[k];
  in.end_pos = c.table.end_pos[k];
  in.reset_interval = static_cast<int8_t>(o.reset_interval);
  in.loop_count = loop.loop_count;
  in.release_limit = static_cast<int8_t>(o.release_limit);
  in.start_offset = c.start_offset;
  in.fade_speed = static_cast<int8_t>(o.fade_speed);
  in.fade_delay = loop.fade_delay;
  in.bend_interval = static_cast<uint8_t>(o.bend_interval);
  in.running_status_mode = o.running_status_mode;
  in.track_name = c.names.slots[k - 1];
  in.sync = &c.sync;
  in.tempo = &c.tempo;
  in.markers = &c.markers;
  in.fm_tracks = o.fm_tracks;
  c.mtrk[k] = new_track_buffer(ctx, o.buffer_kb, "MTrk[i]");
  TrackResult r = convert_track(ctx, in, c.mtrk[k]);
  c.mtrk[k] = r.buffer;
  c.chunk_size[k] = r.chunk_size;
  c.loop_start_time[k] = r.loop_start_time;
  c.loop_end_time[k] = r.loop_end_time;
}

void synchronise_if_needed(ConversionContext& ctx, Conversion& c) {
  if (c.sync.count < 1) return;
  put_to(ctx.messages, msg::kSettingSync);
  synchronise_tracks(ctx, c.mtrk, c.table.count, c.sync, c.chunk_size);
}

// -J: the tracks are converted again with loop counts that make their loops
// end together; marks and tempo and sync rows are recorded afresh.
void fit_loops_to_longest_track(ConversionContext& ctx, Conversion& c) {
  const int32_t loops = c.options.loop_count;
  const int32_t delay = c.options.fade_delay;
  const int32_t n = c.table.count;

  const int32_t target_time = loop_target_time(c.loop_start_time, c.loop_end_time, n, loops);
  if (target_time == 0) return;
  put_to(ctx.messages, msg::kAdjustingLoops);

  free_table(ctx, c.tempo);
  free_table(ctx, c.sync);
  alloc_table(ctx, c.sync, 100);
  alloc_table(ctx, c.tempo, 100);
  c.markers.count = 0;
  clear_channel_reset_flags(ctx);

  for (int32_t k = 1; k <= n; ++k) {
    LoopFit fit = fit_loop(target_time, c.loop_start_time[k], c.loop_end_time[k], loops, delay);
    tracked_free(ctx, c.mtrk[k].data, "MTrk[i]");
    c.mtrk[k] = TrackBuffer{};
    convert_one_track(ctx, c, k, {fit.loop_count, fit.fade_delay});
  }
  synchronise_if_needed(ctx, c);
}

void print_startup_messages(ConversionContext& ctx, const ConversionOptions& o) {
  if (o.timer_a) put_to(ctx.messages, msg::kTimerAMode);
  if (o.fm_tracks) put_to(ctx.messages, msg::kFmTracksToo);
  if (o.reset_interval >= 0) put_to(ctx.messages, msg::kEmbedInit);
  if (o.adjust_loops) put_to(ctx.messages, msg::kAdjustLoopsOn);
}

// The conversion proper, from the options on: the source is read, every
// track converted, the song-level passes run and the file written.
[[noreturn]] void convert(ConversionContext& ctx, Conversion& c) {
  const ConversionOptions& o = c.options;
  ctx.tempo_rounding = o.tempo_rounding;
  ctx.meta_text_utf8 = o.meta_text_utf8;
  if (o.input_name[0] == '\0') fatal_message(ctx, 1, msg::kNoInputFile);
  // "-c", "-o -" and any -o name that begins with "-" are standard output.
  if (o.output_name[0] == '-' && ctx.host.has_streams() && ctx.host.output_is_terminal())
    fatal_message(ctx, 1, msg::kMidiToTerminal);

  c.zmd = open_input(ctx, c.options, ".ZMD", ".MID");
  // Writing the file over its own source would leave neither.
  if (o.output_name[0] != '-' && std::strcmp(o.input_name, "-") != 0 &&
      ctx.host.same_file(o.input_name, o.output_name)) {
    fatal(ctx, 1, msg::kDestinationIsSource, o.output_name);
  }
  check_version(ctx, check_magic(c.zmd), o.input_name);
  print_startup_messages(ctx, o);

  for (int slot = kInstrumentSlots - 1; slot >= 0; --slot) {
    c.names.slots[slot] = static_cast<char*>(tracked_alloc(ctx, kInstrumentNameBytes, "instname[i]"));
    c.names.slots[slot][0] = '\0';
  }
  ctx.waves = WaveTable{};
  alloc_table(ctx, c.sync, 100);
  alloc_table(ctx, c.tempo, 100);
  alloc_table(ctx, c.markers, 60);
  c.copyright.text[0] = '\0';
  c.signatures.words[0] = -1;
  c.common.timebase = 192;
  c.start_offset = static_cast<int8_t>(o.exclusive_wait);

  read_signature_file(ctx, o, c.names, c.signatures, c.copyright);

  int32_t end_offset = 0;
  c.mtrk[0] = new_track_buffer(ctx, o.buffer_kb, "MTrk[0]");
  c.mtrk[0] = makecommon(ctx, c.zmd, c.mtrk[0], o.buffer_kb, c.common, c.start_offset,
                         static_cast<int8_t>(o.reset_interval), c.signatures, c.copyright, o.input_name,
                         c.chunk_size[0], end_offset);
  read_track_table(ctx, c.zmd, end_offset, c.table);
  const int32_t n = c.table.count;

  clear_channel_reset_flags(ctx);
  for (int32_t k = 1; k <= n; ++k) convert_one_track(ctx, c, k, {o.loop_count, o.fade_delay});
  synchronise_if_needed(ctx, c);
  if (o.adjust_loops) fit_loops_to_longest_track(ctx, c);

  // The song-level passes insert events into finished chunks; each chunk
  // they touch is enlarged once beforehand by the room they may need.
  if (c.tempo.count >= 1) {
    int64_t length = chunk_length(c.mtrk[0].data);
    resize_track_buffer(ctx, c.mtrk[0], length + 10 * int64_t{c.tempo.count} + 8, "MTrk[0]");
    merge_tempo(ctx, c.mtrk[0], c.tempo, c.sync, o.timer_a);
  }
  if (c.markers.count >= 1) {
    for (int32_t k = 0; k <= n; ++k) {
      int64_t length = chunk_length(c.mtrk[k].data);
      resize_track_buffer(ctx, c.mtrk[k], length + (int64_t{c.markers.count} / 2 + 1) * 100, "MTrk[i]");
    }
    remove_marked_regions(ctx, c.mtrk, n, c.markers, c.sync);
  }

  uint8_t header[kMthdBytes];
  build_mthd(header, n + 1, c.common.timebase / 4);
  write_midi_file(ctx, o.output_name, header, c.mtrk, n);
  put_last(ctx.messages, msg::kCompleted);

  free_table(ctx, c.markers);
  free_table(ctx, c.tempo);
  free_table(ctx, c.sync);
  for (int32_t k = n; k >= 0; --k) tracked_free(ctx, c.mtrk[k].data, "MTrk[i]");
  tracked_free(ctx, c.zmd.data, "zbuf");
  exit_program(ctx, 0);
}

// Lost messages would let a failed conversion end without a word, or a
// complete one hide its warnings: one line on the original error stream
// says so, and a complete conversion ends with status 1 (its file stays
// written).
int report_lost_messages(ConversionContext& ctx, int status) {
  std::optional<MessageFailure> failure = ctx.host.message_failure();
  if (!failure) return status;
  const MessageStyle& style = ctx.messages.style;
  std::string stream = failure->stream.empty()
                           ? message_in(msg::kStandardErrorName, style.language, style.encoding)
                           : failure->stream;
  std::string line = message_text(ctx.messages, msg::kMessagesLost, stream.c_str(), failure->reason.c_str());
  ctx.host.write_original_error(line.data(), line.size());
  return status == 0 ? 1 : status;
}

// Runs `start` and then the conversion in a fresh context, and returns the
// exit status however they end.
template <typename Start>
int run_with(Host& host, Start start) {
  ShapingState shaping;
  ConversionContext ctx(host, shaping);
  Conversion c;
  int status = 0;
  try {
    mem_master_init(ctx);
    start(ctx, c.options);
    convert(ctx, c);
  } catch (const ConversionExit& e) {
    status = e.status;
  } catch (const std::bad_alloc&) {
    // Only library containers throw this; tracked blocks end through fatal.
    // What is held is let go first, so that the message has room.
    release_all(ctx);
    put_last(ctx.messages, msg::kMallocFailed);
    status = 10;
  }
  return report_lost_messages(ctx, status);
}

void take_names(ConversionContext& ctx, const LibraryRequest& request, ConversionOptions& options) {
  // "-" would be standard input, which a conversion in memory has not.
  if (request.source == "-" && !ctx.host.has_streams()) fatal(ctx, 1, msg::kNeedsStreams, "-");
  copy_name(ctx, options.input_name, request.source.c_str());
  copy_name(ctx, options.signature_name, request.signature.c_str());
}

// The long options decide the style of every message, the banner's too;
// the switches follow it.
void parse_after_banner(ConversionContext& ctx, CommandLine& line, ConversionOptions& options) {
  read_long_options(ctx, line, options);
  put_to(ctx.messages, msg::kBanner);
  parse_command_line(ctx, line, options);
}

}  // namespace

int run_conversion(Host& host, int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return run_with(host, [&](ConversionContext& ctx, ConversionOptions& options) {
    CommandLine line{args};
    parse_after_banner(ctx, line, options);
  });
}

int convert_with_switches(Host& host, const LibraryRequest& request, std::span<const std::string> switches,
                          ConversionOptions& parsed) {
  parsed = request.options;
  return run_with(host, [&](ConversionContext& ctx, ConversionOptions& options) {
    options = request.options;
    CommandLine line{switches, true};
    read_long_options(ctx, line, options);
    put_to(ctx.messages, msg::kBanner);
    take_names(ctx, request, options);
    parse_command_line(ctx, line, options);
    parsed = options;
    if (options.refused.field) refuse_field(ctx, options.refused);
  });
}

int convert_with_options(Host& host, const LibraryRequest& request) {
  return run_with(host, [&](ConversionContext& ctx, ConversionOptions& options) {
    options = request.options;
    apply_message_choices(ctx, options);
    put_to(ctx.messages, msg::kBanner);
    take_names(ctx, request, options);
    if (options.refused.field) refuse_field(ctx, options.refused);
  });
}

int parse_switch_strings(Host& host, CommandLine& line, ConversionOptions& options) {
  ShapingState shaping;
  ConversionContext ctx(host, shaping);
  try {
    mem_master_init(ctx);
    read_long_options(ctx, line, options);
    parse_command_line(ctx, line, options);
  } catch (const ConversionExit& e) {
    return e.status;
  }
  return -1;
}

}  // namespace kelvo::internal
