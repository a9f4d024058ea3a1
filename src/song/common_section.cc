// The conductor track: everything the driver sends once before the music
// starts. Meta events of the section carry delta 0; exclusive messages carry
// the -X wait, and their total time (plus that of MDD files) delays every
// track, padded to a whole note.
#include "song/common_section.h"

#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/cancel.h"
#include "base/context.h"
#include "base/messages.h"
#include "base/meta_text.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "midi/emitters.h"
#include "song/conductor_events.h"
#include "song/mdd_file.h"

namespace kelvo::internal {

namespace {

// The largest delta a variable-length quantity holds.
constexpr int64_t kMaxTime = 0x0FFFFFFF;

// The position of the NUL that ends the text at `text`; a text that runs to
// the end of the file is refused.
int64_t string_end(ConversionContext& ctx, const ZmdImage& zmd, int64_t command_pos, int64_t text) {
  int64_t p = text;
  while (p < zmd.size && zmd.data[p] != 0) ++p;
  require_in_file(ctx, zmd, command_pos, p + 1);
  return p;
}

// Writes 00 FF type, the length and the bytes of the NUL-terminated text at
// `text`; returns the position after the NUL.
int64_t write_text_event(ConversionContext& ctx, ChunkWriter& w, const ZmdImage& zmd, int64_t command_pos,
                         int64_t text, uint8_t type) {
  int64_t nul = string_end(ctx, zmd, command_pos, text);
  std::string bytes = meta_text(ctx, reinterpret_cast<const char*>(zmd.data + text), static_cast<size_t>(nul - text));
  int32_t n = static_cast<int32_t>(bytes.size());
  reserve(ctx, w, 3 + 4 + n);
  uint8_t* p = w.here();
  p[0] = 0x00;
  p[1] = 0xFF;
  p[2] = type;
  w.pos += 3;
  w.pos += write_vlq(w.here(), n);
  std::memcpy(w.here(), bytes.data(), bytes.size());
  w.pos += n;
  return nul + 1;
}

int64_t skip_string(ConversionContext& ctx, const ZmdImage& zmd, int64_t command_pos, int64_t text) {
  return string_end(ctx, zmd, command_pos, text) + 1;
}

// The copyright notice goes in front of everything, directly after the
// chunk header.
void insert_copyright(ConversionContext& ctx, ChunkWriter& w, const CopyrightText& copyright) {
  std::string bytes = meta_text(ctx, copyright.text, strnlen(copyright.text, kCopyrightBytes));
  int32_t n = static_cast<int32_t>(bytes.size());
  if (n == 0) return;
  int32_t size = 3 + vlq_size(n) + n;
  uint8_t* event = static_cast<uint8_t*>(tracked_alloc(ctx, static_cast<size_t>(size), "cptmp"));
  event[0] = 0x00;
  event[1] = 0xFF;
  event[2] = 0x02;
  int k = 3 + write_vlq(event + 3, n);
  std::memcpy(event + k, bytes.data(), bytes.size());
  reserve(ctx, w, size);
  std::memmove(w.buffer.data + 8 + size, w.buffer.data + 8, static_cast<size_t>(w.pos - 8));
  std::memcpy(w.buffer.data + 8, event, static_cast<size_t>(size));
  w.pos += size;
  tracked_free(ctx, event, "cptmp");
}

}  // namespace

void require_in_file(ConversionContext& ctx, const ZmdImage& zmd, int64_t command_pos, int64_t end) {
  if (end > zmd.size) {
    fatal(ctx, 1, msg::kCommonDataPastEnd, static_cast<long>(command_pos),
          static_cast<unsigned>(image_byte(zmd, command_pos)));
  }
}

TrackBuffer makecommon(ConversionContext& ctx, const ZmdImage& zmd, TrackBuffer conductor,
                       int32_t buffer_kb, CommonResult& result, int32_t& start_offset,
                       int32_t reset_interval, SignatureList& signatures,
                       const CopyrightText& copyright, const char* source_name,
                       int32_t& chunk_size, int32_t& end_offset) {
  ChunkWriter w;
  w.buffer = conductor;
  w.size_kb = buffer_kb;
  w.pos = 0;
  reserve(ctx, w, 8);
  std::memcpy(w.buffer.data, "MTrk", 4);
  put_be32(w.buffer.data + 4, 0);
  w.pos = 8;
  set_running_status(ctx.midi, 0xFF);

  const int32_t wait = start_offset;
  int64_t exclusive_time = 0;

  MddFiles mdd_files;
  int64_t commands = 0;
  int64_t pos = 8;
  while (image_byte(zmd, pos) != 0xFF) {
    if (++commands > kMaxCommonCommands) {
      fatal(ctx, 1, msg::kTooManyCommonCommands, static_cast<int>(kMaxCommonCommands));
    }
    if ((commands & 255) == 0) check_cancel(ctx);
    grow_before_command(ctx, w);
    const int64_t at = pos;
    const uint8_t command = image_byte(zmd, pos);
    switch (command) {
      case 0x04:
      case 0x1B:
        require_in_file(ctx, zmd, at, at + 1 + 56);
        pos = at + 1 + 56;
        break;
      case 0x05:
        require_in_file(ctx, zmd, at, at + 3);
        write_tempo_event(ctx, w, image_be16(zmd, at + 1));
        pos = at + 3;
        break;
      case 0x15:
        pos = at + 1;
        break;
      case 0x18: {
        require_in_file(ctx, zmd, at, at + 3);
        int32_t length = image_be16(zmd, at + 1);
        require_in_file(ctx, zmd, at, at + 3 + length);
        pos = write_exclusive_block(ctx, w, zmd, at + 3, length, wait, exclusive_time);
        break;
      }
      case 0x40: {
        require_in_file(ctx, zmd, at, at + 22);
        uint16_t flag = image_be16(zmd, at + 20);
        pos = flag != 0 ? skip_string(ctx, zmd, at, at + 22) : at + 22;
        put_to(ctx.messages, msg::kSkipAdpcmConfig);
        break;
      }
      case 0x42: {
        require_in_file(ctx, zmd, at, at + 6);
        uint8_t a0 = image_byte(zmd, at + 1);
        result.timebase = a0;
        if (a0 == 1) result.timebase = image_byte(zmd, at + 4) * 256 + image_byte(zmd, at + 5);
        pos = at + 6;
        break;
      }
      case 0x4A:
        require_in_file(ctx, zmd, at, at + 7);
        pos = register_waveform(ctx, zmd, at);
        break;
      case 0x60:
        pos = skip_string(ctx, zmd, at, at + 1);
        put_to(ctx.messages, msg::kSkipAdpcmList);
        break;
      case 0x61:
        pos = write_text_event(ctx, w, zmd, at, at + 1, 0x01);
        break;
      case 0x62: {
        int64_t after = skip_string(ctx, zmd, at, at + 1);
        if (start_offset == 0) start_offset = 10;
        read_mdd_file(ctx, w, start_offset, reinterpret_cast<const char*>(zmd.data + at + 1), source_name,
                      mdd_files);
        pos = after;
        break;
      }
      case 0x63:
        pos = skip_string(ctx, zmd, at, at + 1);
        put_to(ctx.messages, msg::kSkipAdpcmBlockData);
        break;
      case 0x7F:
        pos = write_text_event(ctx, w, zmd, at, at + 1, 0x03);
        print_to(ctx.messages, msg::kTitle,
                 song_text(ctx.messages, reinterpret_cast<const char*>(zmd.data + at + 1)).c_str());
        break;
      default:
        // The next byte is read as a command in turn, whatever it was meant to be.
        print_to(ctx.messages, msg::kUndefinedCommonCommand, static_cast<long>(at), static_cast<unsigned>(command));
        pos = at + 1;
        break;
    }
  }
  // The end byte must be the file's own, not the guard behind it.
  if (pos >= zmd.size) fatal_message(ctx, 1, msg::kCommonSectionUnended);
  end_offset = static_cast<int32_t>(pos);
  // Without a timebase there is neither a MIDI division nor a whole note.
  if (result.timebase < 4) fatal(ctx, 1, msg::kTimebaseTooSmall, static_cast<int>(result.timebase));

  insert_copyright(ctx, w, copyright);
  write_signature_events(ctx, w, signatures, result.timebase);

  // The tracks start once the set-up data has been sent and the channel
  // initialisation (19 events I apart) has run, on a whole-note boundary.
  int64_t sent = exclusive_time;
  if (start_offset > wait) sent += start_offset;
  int64_t played = sent;
  if (reset_interval > 0) played += channel_reset_length(reset_interval);
  int64_t offset = sent;
  if (played % result.timebase != 0) offset += result.timebase - played % result.timebase;
  if (offset > kMaxTime) fatal_message(ctx, 1, msg::kSendTimeTooLong);
  start_offset = static_cast<int32_t>(offset);

  reserve(ctx, w, 4);
  uint8_t* p = w.here();
  p[0] = 0x00;
  p[1] = 0xFF;
  p[2] = 0x2F;
  p[3] = 0x00;
  w.pos += 4;
  set_chunk_length(w.buffer.data, w.pos - 8);
  chunk_size = w.pos;
  return w.buffer;
}

}  // namespace kelvo::internal
