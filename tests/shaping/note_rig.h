// A fixture that plays note-type events through render_note the way the
// track interpreter does: it keeps the interpreter's fields, writes into a
// chunk of its own and reads the events back as lines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/context.h"
#include "shaping/engine_state.h"
#include "capturing_host.h"
#include "base/track_buffer.h"
#include "base/tracked_memory.h"
#include "base/wave_table.h"
#include "midi/emitters.h"
#include "shaping/note_engine.h"

using namespace kelvo::internal;

// The chunk's events as midi_reader lines.
std::vector<std::string> chunk_lines(const uint8_t* chunk);

// The rig is the track's voice (the interpreter's fields and start values,
// but for a velocity of 100) with a chunk of its own.
struct NoteRig : VoiceState {
  CapturingHost host;
  ShapingState shaping;
  ConversionContext ctx{host, shaping};
  ChunkWriter out;
  bool finished = false;

  explicit NoteRig(int32_t buffer_kb = 16) {
    velocity = 100;
    mem_master_init(ctx);
    out = new_chunk_writer(ctx, buffer_kb, "MTrk[i]");
    std::memcpy(out.buffer.data, "MTrk\0\0\0\0", 8);
    out.pos = 8;
    clear_sounding_notes(ctx);
    set_running_status(ctx.midi, 0xFE);
    reset_controller_memory(ctx.midi);
  }
  ~NoteRig() { release_all(ctx); }

  // The current list as the note-type commands fill it.
  void set_notes(std::initializer_list<int> notes) {
    std::memset(note_slots, 0xFF, 9);
    int i = 0;
    for (int n : notes) note_slots[i++] = static_cast<uint8_t>(n);
  }

  // Grows the buffer first as the dispatch loop does before each command:
  // with that room, a plain note's one room check grows the buffer where the
  // general body's several checks do.
  int play(uint16_t step, uint16_t gate, int32_t strum = 0) {
    grow_before_command(ctx, out);
    int before = out.pos;
    int n = render_note(ctx, out, *this, NoteEvent{step, gate, strum});
    EXPECT_EQ(n, out.pos - before) << "render_note must return what it wrote";
    return n;
  }
  int note(int number, uint16_t step, uint16_t gate) {
    set_notes({number});
    return play(step, gate);
  }
  int chord(std::initializer_list<int> notes, uint16_t step, uint16_t gate, int32_t strum = 0) {
    set_notes(notes);
    return play(step, gate, strum);
  }
  int rest(uint16_t step, uint16_t gate) {
    set_notes({0x80});
    return play(step, gate);
  }
  // A wait: the current slot stays as it is, gate = step.
  int wait(uint16_t step) {
    set_wait_mode(ctx);
    return play(step, step);
  }

  // Ends the chunk like the interpreter (pending delta, End of Track) once,
  // and returns all its events.
  std::vector<std::string> events() {
    if (!finished) {
      make_room(64);
      out.pos += write_vlq(out.here(), pending_delta);
      const uint8_t eot[3] = {0xFF, 0x2F, 0x00};
      std::memcpy(out.here(), eot, 3);
      out.pos += 3;
      set_chunk_length(out.buffer.data, out.pos - 8);
      finished = true;
    }
    return chunk_lines(out.buffer.data);
  }
  // The events with the End of Track line left out.
  std::vector<std::string> body() {
    std::vector<std::string> ev = events();
    ev.pop_back();
    return ev;
  }
  std::vector<uint8_t> bytes() const {
    return std::vector<uint8_t>(out.buffer.data + 8, out.buffer.data + out.pos);
  }
  void make_room(int32_t n) { reserve(ctx, out, n); }
};

// Events of a list whose text starts with `prefix` after the time (e.g.
// "Bend", "CC 11"), as "time value" pairs.
inline std::vector<std::string> only(const std::vector<std::string>& events,
                                     const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    size_t sp = e.find(' ');
    if (e.compare(sp + 1, prefix.size(), prefix) == 0) out.push_back(e);
  }
  return out;
}

// Registers user wave `number` with the given samples.
inline void add_wave(NoteRig& r, int number, uint8_t end_mode, int32_t loop_pos,
                     std::initializer_list<int16_t> samples) {
  WaveSlot* slot = wave_slot(r.ctx.waves, number);
  slot->count = static_cast<int32_t>(samples.size());
  slot->end_mode = end_mode;
  slot->loop_pos = loop_pos;
  slot->samples = tracked_alloc_array<int16_t>(r.ctx, samples.size(), "wavetable[j]");
  int i = 0;
  for (int16_t s : samples) slot->samples[i++] = s;
}
