// The clock loops compiled for the live steps against the one with every
// step in: the same random notes and settings rendered both ways must give
// the same bytes and leave the same state. And each loop, the plain-span
// shortcut and the quiet and steady stretches are taken by the songs meant
// for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shaping/engine_state.h"
#include "shaping/clock_rules.h"
#include "note_rig.h"

using namespace kelvo::internal;

namespace {

struct Random {
  uint64_t x;
  uint32_t next() {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(x >> 33);
  }
  int pick(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
  template <typename T, size_t N>
  T one_of(const T (&values)[N]) {
    return values[next() % N];
  }
};

// The pitch ramp's depth, now and then any, so that the slopes' fractions
// take all values and their carries fall on every clock of a leg, and its
// speed.
template <size_t N>
void draw_pitch_slopes(NoteRig& r, Random& rnd, const int (&depths)[N]) {
  r.pitch.pm_depth = static_cast<int16_t>(rnd.pick(0, 2) ? rnd.one_of(depths) : rnd.pick(1, 4000));
  r.pitch.pm_speed = static_cast<uint16_t>(rnd.pick(0, 3) ? rnd.pick(1, 12) : rnd.pick(13, 60));
}

// A note of `step` clocks: now and then a tie, else a random key, gated
// full or short.
void play_note(NoteRig& r, Random& rnd, uint16_t step) {
  uint16_t gate = static_cast<uint16_t>(rnd.pick(0, 2) ? step : rnd.pick(1, step));
  if (rnd.pick(0, 3) == 0)
    r.note(60, step, kTieGate);
  else
    r.note(rnd.pick(40, 80), step, gate);
}

// New settings for the next events, from the random stream.
void change_settings(NoteRig& r, Random& rnd) {
  static const int kWaves[] = {0, 1, 2, 3, 8, 9, 10, 13};
  static const int kSlideModes[] = {0, 0, 1, -1, 2, -2, 4};
  if (rnd.pick(0, 1)) {
    r.pitch.pm_mode = static_cast<uint8_t>(rnd.pick(0, 2));
    r.pitch.pm_wave = static_cast<uint8_t>(rnd.one_of(kWaves));
    r.pitch.pm_depth = static_cast<int16_t>(rnd.pick(-100, 900));
    r.pitch.pm_speed = static_cast<uint16_t>(rnd.pick(0, 20));  // 0 restarts a ramp every clock
    r.pitch.pm_delay = rnd.pick(0, 3) ? 0 : rnd.pick(1, 40);
    r.pitch.pm_sync = static_cast<uint8_t>(rnd.pick(0, 3) == 0);
  }
  if (rnd.pick(0, 1)) {
    r.amp.am_mode = static_cast<uint8_t>(rnd.pick(0, 1));
    r.amp.am_wave = static_cast<uint8_t>(rnd.one_of(kWaves));
    r.amp.am_depth = static_cast<int8_t>(rnd.pick(-128, 127));
    r.amp.am_speed = static_cast<uint16_t>(rnd.pick(0, 20));
    r.amp.am_delay = rnd.pick(0, 3) ? 0 : rnd.pick(1, 40);
    r.amp.am_center = static_cast<uint8_t>(rnd.pick(0, 127));
    r.amp.am_rest_value = static_cast<uint8_t>(rnd.pick(0, 127));
    r.amp.am_sync = static_cast<uint8_t>(rnd.pick(0, 3) == 0);
  }
  r.modulation_enables = static_cast<uint8_t>(rnd.pick(0, 15));
  r.slide.slide_mode = static_cast<int8_t>(rnd.one_of(kSlideModes));
  r.slide.slide_amount = static_cast<uint16_t>(rnd.pick(-300, 300));
  r.slide.slide_fine = static_cast<uint16_t>(rnd.pick(0, 3) ? rnd.pick(0, 255) : rnd.pick(0, 2000));
  r.slide.slide_delay = rnd.pick(0, 2) ? 0 : rnd.pick(1, 30);
  if (rnd.pick(0, 3) == 0) {
    r.tables.pm_count = static_cast<uint8_t>(rnd.pick(0, 2));
    r.tables.am_count = static_cast<uint8_t>(rnd.pick(0, 2));
    r.tables.pressure_count = static_cast<uint8_t>(rnd.pick(0, 2));
    for (int i = 0; i < 8; ++i) {
      r.tables.pm_table[i] = static_cast<int16_t>(rnd.pick(0, 3) ? rnd.pick(0, 200) : 0);
      r.tables.am_table[i] = static_cast<int16_t>(rnd.pick(0, 127));
      r.tables.pressure_table[i] = static_cast<int16_t>(rnd.pick(0, 127));
    }
  } else {
    r.tables.pm_count = r.tables.am_count = r.tables.pressure_count = 0;
  }
  if (rnd.pick(0, 3) == 0) {
    static const int8_t kStates[] = {0, 1, -1};
    r.fade.fade_state = rnd.one_of(kStates);
    r.fade.fade_speed2 = static_cast<uint8_t>(rnd.pick(1, 255));
    r.fade.fade_level = static_cast<int16_t>(rnd.pick(-2, 128));
    r.fade.fade_delay = rnd.pick(0, 2) ? 0 : rnd.pick(1, 50);
    r.fade.fade_kind = static_cast<uint8_t>(rnd.pick(0, 3) == 0);
  }
  r.bend_interval = static_cast<uint8_t>(rnd.pick(0, 2) ? 1 : rnd.pick(0, 9));
  r.bend_legato = static_cast<uint8_t>(rnd.pick(0, 4) == 0);
  r.bend_base = static_cast<int16_t>(rnd.pick(0, 2) ? 0 : rnd.pick(-3000, 3000));
  r.volume = static_cast<int16_t>(rnd.pick(0, 127));
}

// One event: a note, a tie, a chord (strummed or not) or a rest.
void play_event(NoteRig& r, Random& rnd) {
  int n = rnd.pick(30, 90);
  uint16_t step = static_cast<uint16_t>(rnd.pick(0, 4) ? rnd.pick(1, 60) : rnd.pick(61, 700));
  uint16_t gate = static_cast<uint16_t>(rnd.pick(1, step));
  switch (rnd.pick(0, 5)) {
    case 0:
      r.note(n, step, kTieGate);
      break;
    case 1:
      r.chord({n, n + 4, n + 7}, step, gate, rnd.pick(0, 1) ? 0 : rnd.pick(1, 5));
      break;
    case 2:
      r.rest(step, 0);
      break;
    default:
      r.note(n, step, gate);
  }
}

// Renders a random sequence into `r`; the same seed gives the same calls.
void render_sequence(NoteRig& r, uint32_t seed) {
  Random rnd{seed * 2654435761ULL + 1};
  add_wave(r, 8, 0, 0, {0, 200, 400, 600, 300, -100});
  add_wave(r, 9, 1, 2, {-300, 0, 300, 600, 900});
  add_wave(r, 10, 2, 0, {0, 30, 60, 90});
  r.midi_channel = rnd.pick(0, 15);
  r.ctx.midi.controllers.bend_scaling = static_cast<uint8_t>(rnd.pick(0, 1));
  if (rnd.pick(0, 1)) set_running_status(r.ctx.midi, 0xFF);
  if (rnd.pick(0, 1)) {
    int32_t zero = 0;
    r.make_room(16);
    r.out.pos += write_volume(r.ctx.midi, r.out.here(), zero, 100, r.midi_channel);
  }
  for (int k = 0; k < 12; ++k) {
    if (rnd.pick(0, 2) == 0) change_settings(r, rnd);
    if (rnd.pick(0, 9) == 0) reset_pitch_lfo(r.ctx, r.tie_open);
    if (rnd.pick(0, 9) == 0) reset_amp_lfo(r.ctx, r.amp.am_rest_value, r.tie_open);
    play_event(r, rnd);
  }
}

// Renders the same sequence both ways and compares the bytes and the state
// left behind; with a small buffer for every third seed, so that runs meet
// its end and grow it.
void expect_same_as_general_loop(void (*render)(NoteRig&, uint32_t), uint32_t seed) {
  int32_t kb = seed % 3 == 0 ? 1 : 16;
  NoteRig fast(kb), general(kb);
  general.ctx.shaping.probes.clock_by_clock = true;
  render(fast, seed);
  render(general, seed);
  std::vector<uint8_t> a_bytes = fast.bytes(), b_bytes = general.bytes();
  size_t same = 0;
  while (same < a_bytes.size() && same < b_bytes.size() && a_bytes[same] == b_bytes[same]) ++same;
  ASSERT_TRUE(a_bytes == b_bytes) << "seed " << seed << ": bytes differ from offset " << same;
  ASSERT_EQ(fast.out.buffer.capacity, general.out.buffer.capacity) << "seed " << seed;
  ASSERT_TRUE(static_cast<const VoiceState&>(fast) == static_cast<const VoiceState&>(general))
      << "seed " << seed << ": voice";
  const ShapingState& a = fast.ctx.shaping;
  const ShapingState& b = general.ctx.shaping;
  ASSERT_TRUE(a.engine == b.engine) << "seed " << seed << ": engine";
  ASSERT_TRUE(a.pitch_lfo == b.pitch_lfo) << "seed " << seed << ": pitch LFO";
  ASSERT_TRUE(a.amp_lfo == b.amp_lfo) << "seed " << seed << ": amplitude LFO";
  ASSERT_EQ(a.slide_write_counter, b.slide_write_counter) << "seed " << seed;
  ASSERT_EQ(a.last_pressure, b.last_pressure) << "seed " << seed;
  ASSERT_TRUE(fast.ctx.midi.running == general.ctx.midi.running) << "seed " << seed;
  ASSERT_TRUE(fast.ctx.midi.controllers == general.ctx.midi.controllers) << "seed " << seed;
}

// Both software LFOs, or the pitch LFO alone, as ramps at a write interval
// of 1, mostly fast enough to move on every clock, with their values at the
// edges of the bend range and of 0..127, and notes from one clock to many
// turns long, tied or not: quiet, steady and moving stretches that end at
// the edges.
void render_steady_legs(NoteRig& r, uint32_t seed) {
  Random rnd{seed * 2654435761ULL + 7};
  static const int kRampWaves[] = {0, 2, 2};
  static const int kPitchDepths[] = {1, 12, 64, 200, 700, 2000, 4000};
  static const int kAmpDepths[] = {1, 16, 32, 64, 127, -1, -32, -100, -127, -128};
  static const int kCenters[] = {0, 1, 30, 64, 100, 126, 127};
  static const int kSteps[] = {1, 2, 3, 5, 12, 13, 47, 96, 97, 300};
  r.midi_channel = rnd.pick(0, 15);
  r.modulation_enables = seed % 4 == 0 ? kEnablePitchLfo : kEnablePitchLfo | kEnableAmpLfo;
  r.bend_interval = 1;
  for (int k = 0; k < 10; ++k) {
    if (k == 0 || rnd.pick(0, 2) == 0) {
      r.pitch.pm_mode = static_cast<uint8_t>(rnd.pick(1, 2));
      r.pitch.pm_wave = static_cast<uint8_t>(rnd.one_of(kRampWaves));
      draw_pitch_slopes(r, rnd, kPitchDepths);
      r.pitch.pm_delay = rnd.pick(0, 5) ? 0 : rnd.pick(1, 20);
      r.pitch.pm_sync = static_cast<uint8_t>(rnd.pick(0, 3) == 0);
      r.amp.am_mode = 1;
      r.amp.am_wave = static_cast<uint8_t>(rnd.one_of(kRampWaves));
      r.amp.am_depth = static_cast<int8_t>(rnd.one_of(kAmpDepths));
      r.amp.am_speed = static_cast<uint16_t>(rnd.pick(1, 12));
      r.amp.am_delay = rnd.pick(0, 5) ? 0 : rnd.pick(1, 20);
      r.amp.am_center = static_cast<uint8_t>(rnd.one_of(kCenters));
      r.amp.am_rest_value = static_cast<uint8_t>(rnd.one_of(kCenters));
      r.amp.am_sync = static_cast<uint8_t>(rnd.pick(0, 3) == 0);
      // Bends from the middle to where the LFO reaches past either edge.
      const int reach = r.pitch.pm_depth * (r.pitch.pm_mode == 1 ? 11 : 1);
      const int bases[] = {0, 8191 - reach, -8192 + reach, 8191 - reach / 2, -8192, 8191};
      r.bend_base = static_cast<int16_t>(rnd.one_of(bases));
    }
    play_note(r, rnd, static_cast<uint16_t>(rnd.one_of(kSteps)));
  }
}

// A slide under both software LFOs as ramps at a write interval of 1, the
// three moving on every clock or now and then not, with bends near the edges
// of the range, fades in and out that write the volume or not, pressure
// points now and then, and notes from one clock to many turns long.
void render_steady_slide_legs(NoteRig& r, uint32_t seed) {
  Random rnd{seed * 2654435761ULL + 13};
  static const int kRampWaves[] = {0, 2, 2};
  static const int kPitchDepths[] = {1, 12, 64, 200, 700, 2000};
  static const int kAmpDepths[] = {1, 16, 32, 127, -1, -32, -128};
  static const int kCenters[] = {0, 30, 64, 127};
  static const int kSlideAmounts[] = {1, 3, 40, 300, -1, -3, -40, -300, 0};
  static const int kSteps[] = {1, 2, 3, 6, 12, 13, 48, 97, 300};
  r.midi_channel = rnd.pick(0, 15);
  r.modulation_enables = static_cast<uint8_t>(kEnablePitchLfo | kEnableAmpLfo |
                                              (rnd.pick(0, 2) == 0 ? kEnablePressure : 0));
  r.tables.pressure_count = 1;
  for (int i = 0; i < 8; ++i) r.tables.pressure_table[i] = static_cast<int16_t>(rnd.pick(0, 127));
  r.bend_interval = 1;
  if (rnd.pick(0, 1)) {
    int32_t zero = 0;
    r.make_room(16);
    r.out.pos += write_volume(r.ctx.midi, r.out.here(), zero, 100, r.midi_channel);
  }
  for (int k = 0; k < 10; ++k) {
    if (k == 0 || rnd.pick(0, 2) == 0) {
      r.pitch.pm_mode = static_cast<uint8_t>(rnd.pick(1, 2));
      r.pitch.pm_wave = static_cast<uint8_t>(rnd.one_of(kRampWaves));
      draw_pitch_slopes(r, rnd, kPitchDepths);
      r.pitch.pm_delay = rnd.pick(0, 5) ? 0 : rnd.pick(1, 20);
      r.amp.am_mode = 1;
      r.amp.am_wave = static_cast<uint8_t>(rnd.one_of(kRampWaves));
      r.amp.am_depth = static_cast<int8_t>(rnd.one_of(kAmpDepths));
      r.amp.am_speed = static_cast<uint16_t>(rnd.pick(1, 12));
      r.amp.am_center = static_cast<uint8_t>(rnd.one_of(kCenters));
      r.amp.am_rest_value = static_cast<uint8_t>(rnd.one_of(kCenters));
      r.slide.slide_mode = static_cast<int8_t>(rnd.pick(0, 1) * 2 - 1);
      r.slide.slide_amount = static_cast<uint16_t>(rnd.one_of(kSlideAmounts));
      r.slide.slide_fine = static_cast<uint16_t>(rnd.pick(0, 1) ? 0 : rnd.pick(1, 255));
      r.slide.slide_delay = rnd.pick(0, 4) ? 0 : rnd.pick(1, 10);
      static const int8_t kFades[] = {0, 1, 1, -1};
      r.fade.fade_state = rnd.one_of(kFades);
      r.fade.fade_speed2 = static_cast<uint8_t>(rnd.pick(0, 9) ? rnd.pick(1, 255) : 0);
      r.fade.fade_level = static_cast<int16_t>(rnd.pick(0, 128));
      r.fade.fade_fraction = static_cast<uint16_t>(rnd.pick(0, 255));
      r.fade.fade_delay = rnd.pick(0, 3) ? 0 : rnd.pick(1, 20);
      r.volume = static_cast<int16_t>(rnd.pick(0, 127));
      const int reach = r.pitch.pm_depth * (r.pitch.pm_mode == 1 ? 11 : 1);
      const int bases[] = {0, 0, 8191 - reach, -8192 + reach, 8191, -8192};
      r.bend_base = static_cast<int16_t>(rnd.one_of(bases));
    }
    play_note(r, rnd, static_cast<uint16_t>(rnd.one_of(kSteps)));
  }
}

// Fade-outs that end within the note, often on a clock on which a triangle
// turns, under one or both LFOs with or without a slide.
void render_fade_out_ends(NoteRig& r, uint32_t seed) {
  Random rnd{seed * 2654435761ULL + 17};
  r.midi_channel = rnd.pick(0, 15);
  r.modulation_enables = static_cast<uint8_t>(kEnablePitchLfo | (rnd.pick(0, 1) ? kEnableAmpLfo : 0));
  r.bend_interval = static_cast<uint8_t>(rnd.pick(0, 2) ? 1 : rnd.pick(2, 4));
  r.pitch.pm_mode = 1;
  r.pitch.pm_wave = 2;
  r.pitch.pm_depth = static_cast<int16_t>(rnd.pick(1, 100));
  r.pitch.pm_speed = static_cast<uint16_t>(rnd.pick(1, 6));
  r.amp.am_mode = 1;
  r.amp.am_wave = 2;
  r.amp.am_depth = static_cast<int8_t>(rnd.pick(1, 40));
  r.amp.am_speed = static_cast<uint16_t>(rnd.pick(1, 6));
  r.slide.slide_mode = static_cast<int8_t>(rnd.pick(0, 1));
  r.slide.slide_amount = static_cast<uint16_t>(rnd.pick(1, 5));
  r.fade.fade_state = -1;
  r.fade.fade_speed2 = static_cast<uint8_t>(rnd.pick(16, 255));
  r.fade.fade_level = static_cast<int16_t>(rnd.pick(1, 4));
  r.fade.fade_fraction = static_cast<uint16_t>(rnd.pick(0, 255));
  r.note(rnd.pick(40, 80), static_cast<uint16_t>(rnd.pick(20, 60)), kTieGate);
}

// The pressure table alone, on notes short enough for several points to
// share a clock, under LFOs that are ramps, squares or user waves, and with
// slides and fades now and then.
void render_pressure_points(NoteRig& r, uint32_t seed) {
  Random rnd{seed * 2654435761ULL + 11};
  static const int kWaves[] = {0, 1, 2, 2, 8, 9};
  add_wave(r, 8, 0, 0, {0, 200, 400, 600, 300, -100});
  add_wave(r, 9, 1, 2, {-300, 0, 300, 600, 900});
  r.midi_channel = rnd.pick(0, 15);
  if (rnd.pick(0, 2) == 0) set_running_status(r.ctx.midi, 0xFF);
  r.modulation_enables = static_cast<uint8_t>(kEnablePressure | rnd.pick(0, 3));
  r.tables.pm_count = r.tables.am_count = 0;
  r.tables.pressure_count = 1;
  for (int k = 0; k < 12; ++k) {
    if (k == 0 || rnd.pick(0, 2) == 0) {
      r.pitch.pm_mode = static_cast<uint8_t>(rnd.pick(1, 2));
      r.pitch.pm_wave = static_cast<uint8_t>(rnd.one_of(kWaves));
      r.pitch.pm_depth = static_cast<int16_t>(rnd.pick(1, 300));
      r.pitch.pm_speed = static_cast<uint16_t>(rnd.pick(0, 6));
      r.pitch.pm_delay = rnd.pick(0, 3) ? 0 : rnd.pick(1, 10);
      r.amp.am_mode = 1;
      r.amp.am_wave = static_cast<uint8_t>(rnd.one_of(kWaves));
      r.amp.am_depth = static_cast<int8_t>(rnd.pick(-128, 127));
      r.amp.am_speed = static_cast<uint16_t>(rnd.pick(0, 6));
      r.amp.am_delay = rnd.pick(0, 3) ? 0 : rnd.pick(1, 10);
      r.amp.am_center = static_cast<uint8_t>(rnd.pick(0, 127));
      for (int i = 0; i < 8; ++i) {
        const int16_t before = r.tables.pressure_table[i > 0 ? i - 1 : 7];
        r.tables.pressure_table[i] = static_cast<int16_t>(rnd.pick(0, 2) ? rnd.pick(0, 127) : before);
      }
      r.slide.slide_mode = static_cast<int8_t>(rnd.pick(0, 3) ? 0 : 1);
      r.slide.slide_amount = static_cast<uint16_t>(rnd.pick(-50, 50));
      r.fade.fade_state = static_cast<int8_t>(rnd.pick(0, 3) ? 0 : rnd.pick(0, 1) * 2 - 1);
      r.fade.fade_speed2 = static_cast<uint8_t>(rnd.pick(1, 255));
      r.fade.fade_level = static_cast<int16_t>(rnd.pick(1, 128));
      r.bend_interval = static_cast<uint8_t>(rnd.pick(0, 2) ? 1 : rnd.pick(2, 5));
    }
    uint16_t step = static_cast<uint16_t>(rnd.pick(0, 3) ? rnd.pick(1, 24) : rnd.pick(25, 120));
    uint16_t gate = static_cast<uint16_t>(rnd.pick(1, step));
    switch (rnd.pick(0, 4)) {
      case 0:
        r.note(60, step, kTieGate);
        break;
      case 1:
        r.chord({50, 54, 57}, step, gate, rnd.pick(0, 2));
        break;
      default:
        r.note(rnd.pick(40, 80), step, gate);
    }
  }
}

// Mostly plain notes and chords, with what borders on them now and then:
// rests, ties, waits, held notes, strums, changed waves, LFOs and tables set
// but off, a slide or fade for one note, and key-offs left out; so that the
// plain-note body meets every state the notes before it leave.
void render_plain_notes(NoteRig& r, uint32_t seed) {
  Random rnd{seed * 2654435761ULL + 19};
  static const int kWaves[] = {2, 2, 0, 1, 3};
  r.midi_channel = rnd.pick(0, 15);
  if (rnd.pick(0, 2) == 0) set_running_status(r.ctx.midi, 0xFF);
  r.bend_base = static_cast<int16_t>(rnd.pick(0, 2) ? 0 : rnd.pick(-3000, 3000));
  for (int k = 0; k < 24; ++k) {
    if (rnd.pick(0, 5) == 0) {
      r.modulation_enables = static_cast<uint8_t>(rnd.pick(0, 15));
      r.pitch.pm_mode = static_cast<uint8_t>(rnd.pick(0, 2));
      r.pitch.pm_wave = static_cast<uint8_t>(rnd.one_of(kWaves));
      r.pitch.pm_depth = static_cast<int16_t>(rnd.pick(0, 2) ? 0 : rnd.pick(-40, 40));
      r.pitch.pm_sync = static_cast<uint8_t>(rnd.pick(0, 3) == 0);
      r.amp.am_mode = static_cast<uint8_t>(rnd.pick(0, 1));
      r.amp.am_wave = static_cast<uint8_t>(rnd.one_of(kWaves));
      r.amp.am_depth = static_cast<int8_t>(rnd.pick(0, 2) ? -128 : rnd.pick(-20, 20));
      r.amp.am_rest_value = static_cast<uint8_t>(rnd.pick(0, 127));
      r.amp.am_sync = static_cast<uint8_t>(rnd.pick(0, 3) == 0);
      r.tables.pressure_count = static_cast<uint8_t>(rnd.pick(0, 4) == 0);
      r.tables.pressure_table[0] = static_cast<int16_t>(rnd.pick(0, 127));
      r.velocity = static_cast<int16_t>(rnd.pick(1, 127));
      r.omit_key_off = static_cast<uint8_t>(rnd.pick(0, 5) == 0);
    }
    r.slide.slide_mode = static_cast<int8_t>(rnd.pick(0, 7) ? 0 : 1);
    r.slide.slide_amount = static_cast<uint16_t>(rnd.pick(1, 40));
    r.fade.fade_state = static_cast<int8_t>(rnd.pick(0, 9) ? 0 : 1);
    r.fade.fade_speed2 = static_cast<uint8_t>(rnd.pick(1, 255));
    if (rnd.pick(0, 9) == 0) r.held_notes[0] = static_cast<uint8_t>(rnd.pick(40, 80));
    const int n = rnd.pick(30, 90);
    const uint16_t step = static_cast<uint16_t>(rnd.pick(0, 9) ? rnd.pick(1, 96) : rnd.pick(0, 3));
    const uint16_t gate = static_cast<uint16_t>(rnd.pick(0, step));
    switch (rnd.pick(0, 9)) {
      case 0:
        r.note(n, step, kTieGate);
        break;
      case 1:
        r.rest(step, gate);
        break;
      case 2:
        r.wait(step);
        break;
      case 3:
      case 4:
        r.chord({n, n + 4, n + 7}, step, gate, rnd.pick(0, 3) ? 0 : rnd.pick(1, 5));
        break;
      default:
        r.note(n, step, static_cast<uint16_t>(rnd.pick(0, 4) ? gate : step + rnd.pick(0, 1)));
    }
  }
}

// Every seed from 1 to `seeds` through both loops.
void expect_seeds_same_as_general_loop(void (*render)(NoteRig&, uint32_t), uint32_t seeds) {
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    expect_same_as_general_loop(render, seed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(RegularClocks, PressurePointsGiveTheBytesOfTheGeneralLoop) {
  expect_seeds_same_as_general_loop(render_pressure_points, 3000);
}

TEST(RegularClocks, SteadyLegsGiveTheBytesOfTheGeneralLoop) {
  expect_seeds_same_as_general_loop(render_steady_legs, 3000);
}

TEST(RegularClocks, SteadySlideLegsGiveTheBytesOfTheGeneralLoop) {
  expect_seeds_same_as_general_loop(render_steady_slide_legs, 3000);
}

TEST(RegularClocks, FadeOutsEndingOnTurnsGiveTheBytesOfTheGeneralLoop) {
  expect_seeds_same_as_general_loop(render_fade_out_ends, 2000);
}

TEST(RegularClocks, PlainNotesGiveTheBytesOfTheGeneralBody) {
  expect_seeds_same_as_general_loop(render_plain_notes, 3000);
  // The comparison means something only if the plain body ran, and the
  // general one did not.
  NoteRig fast, general;
  general.ctx.shaping.probes.clock_by_clock = true;
  render_plain_notes(fast, 1);
  render_plain_notes(general, 1);
  EXPECT_GT(fast.ctx.shaping.probes.counts.plain_notes, 5);
  EXPECT_EQ(general.ctx.shaping.probes.counts.plain_notes, 0);
}

TEST(RegularClocks, GiveTheBytesOfTheGeneralLoop) {
  expect_seeds_same_as_general_loop(render_sequence, 1500);
}

// Each loop is taken by the notes meant for it: a counter that stays at 0
// is a loop that has silently stopped running.
TEST(RegularClocks, EachLoopIsTakenByTheNotesMeantForIt) {
  struct Case {
    const char* name;
    void (*set)(NoteRig&);
    int loop;  // the index of the loop in PathCounts::runs, or -1 for none
    bool quiet;
    bool steady;
    bool moving = false;
  };
  static constexpr auto slide = [](NoteRig& r, uint16_t amount) {
    r.slide.slide_mode = 1;
    r.slide.slide_amount = amount;
  };
  static constexpr auto pitch_triangle = [](NoteRig& r) {
    r.modulation_enables |= kEnablePitchLfo;
    r.pitch.pm_mode = 1;
    r.pitch.pm_depth = 64;
  };
  static constexpr auto rising_table = [](int16_t* table, uint8_t& count) {
    count = 1;
    for (int i = 0; i < 8; ++i) table[i] = static_cast<int16_t>(10 * i);
  };
  static constexpr auto amp_sawtooth = [](NoteRig& r) {
    r.modulation_enables |= kEnableAmpLfo;
    r.amp.am_mode = 1;
    r.amp.am_wave = 0;
    r.amp.am_depth = 32;
  };
  const Case cases[] = {
      {"plain note", [](NoteRig&) {}, -1, false, false},
      {"slide", [](NoteRig& r) { slide(r, 20); }, kLiveSlide, true, true, true},
      {"pitch triangle", pitch_triangle, kLivePitch, true, true, true},
      {"slide under an amplitude sawtooth",
       [](NoteRig& r) {
         amp_sawtooth(r);
         slide(r, 20);
       },
       kLiveSlide | kLiveAmp, true, true, true},
      {"amplitude sawtooth", amp_sawtooth, kLiveAmp, true, true},
      {"pitch triangle and amplitude sawtooth",
       [](NoteRig& r) {
         pitch_triangle(r);
         amp_sawtooth(r);
       },
       kLivePitch | kLiveAmp, true, true, true},
      {"fade-in",
       [](NoteRig& r) {
         r.fade.fade_state = 1;
         r.fade.fade_speed2 = 40;
       },
       kLiveFadeOrPressure, true, true},
      {"slide under both LFOs and a fade",
       [](NoteRig& r) {
         pitch_triangle(r);
         r.modulation_enables |= kEnableAmpLfo;
         r.amp.am_mode = 1;  // a triangle
         r.amp.am_depth = 32;
         slide(r, 3);
         r.fade.fade_state = 1;
         r.fade.fade_speed2 = 40;
       },
       kLiveSlide | kLivePitch | kLiveAmp | kLiveFadeOrPressure, true, true, true},
      {"pitch square",
       [](NoteRig& r) {
         pitch_triangle(r);
         r.pitch.pm_wave = 1;
       },
       kLiveAll, false, false},
      {"pressure table",
       [](NoteRig& r) {
         r.modulation_enables = kEnablePressure;
         rising_table(r.tables.pressure_table, r.tables.pressure_count);
       },
       kLiveFadeOrPressure, true, true},
      {"amplitude table",
       [](NoteRig& r) {
         r.modulation_enables = kEnableAmpLfo;
         rising_table(r.tables.am_table, r.tables.am_count);
       },
       kLiveAll, false, false},
  };
  for (const Case& c : cases) {
    NoteRig r;
    c.set(r);
    r.note(60, 96, 90);
    const PathCounts& n = r.ctx.shaping.probes.counts;
    int64_t runs = 0;
    for (int64_t k : n.runs) runs += k;
    EXPECT_EQ(n.plain_notes, c.loop < 0 ? 1 : 0) << c.name;
    if (c.loop < 0) {
      EXPECT_EQ(n.plain_spans, 2) << c.name;
      EXPECT_EQ(runs, 0) << c.name;
    } else {
      EXPECT_GT(n.runs[c.loop], 0) << c.name;
      EXPECT_EQ(n.runs[c.loop], runs) << c.name << ": only that loop";
    }
    EXPECT_EQ(n.quiet_stretches > 0, c.quiet) << c.name;
    EXPECT_EQ(n.steady_stretches > 0, c.steady) << c.name;
    EXPECT_EQ(n.moving_stretches > 0, c.moving) << c.name;
  }
}

}  // namespace
