// A guard for work on the clock loop: varied songs that exercise every
// modulation (pitch LFO with every wave, amplitude LFO, controller-mode LFOs,
// portamento, automatic bend, bend-legato, the three step tables, fades and
// the closing fade), ties, rests, chords, strums and held notes, converted at
// several bend intervals. Each result (MIDI bytes, messages, exit status) is
// compared with a checksum recorded from the engine as it was before any
// speed work, so any faster path has to give the very same bytes.
//
// A mismatch prints the new checksum; record a new value only when the
// output is meant to change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "whole_song.h"

namespace {

using namespace whole_song;

// FNV-1a, 64 bits.
struct Fnv {
  // Runs on through all add calls, so the result depends on the order in which the parts are
  // added.
  uint64_t h = 0xcbf29ce484222325ULL;
  void add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ULL;
    }
  }
  // Splits the value by shifts, high byte first, so that the checksum is the same whatever the
  // byte order of the host.
  void add_u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    add(b, 4);
  }
};

// Each length goes in before its bytes, which keeps the border between messages and MIDI data part
// of the checksum: a byte moved from one to the other changes the result even if the joined bytes
// stay equal.
uint64_t checksum(const ConvertResult& r) {
  Fnv f;
  f.add_u32(static_cast<uint32_t>(r.status));
  f.add_u32(static_cast<uint32_t>(r.messages.size()));
  f.add(reinterpret_cast<const uint8_t*>(r.messages.data()), r.messages.size());
  f.add_u32(static_cast<uint32_t>(r.midi.size()));
  f.add(r.midi.data(), r.midi.size());
  return f.h;
}

// Keeps the low byte, so negative values come out in two's complement: -4 becomes 0xFC. The result
// is a Bytes value so that it can stand as a part in cat.
Bytes b8(int v) { return {static_cast<uint8_t>(v)}; }

// Setting commands.
Bytes pitch_lfo(int mode, int wave, int speed, int depth) {
  // The pitch LFO has the first place in 0x98, 0x99 and 0xD6. The amplitude place gets 0xFF for
  // wave and mode, but a plain 0 for the speed. The checksums depend on these exact bytes, so a
  // change in a helper like this one calls for new values.
  return cat({{0x98}, b8(wave), {0xFF}, {0x99}, b8(mode), {0xFF}, {0xD6}, be16(speed), be16(0),
              {0xE6}, be16(depth)});
}
// The mirror image of pitch_lfo: the second place is the amplitude LFO's, and the pitch speed in
// 0xD6 is written as 0. The depth is one byte, so 0xE0 stands for -32.
Bytes amp_lfo(int mode, int wave, int speed, int depth) {
  return cat({{0x98, 0xFF}, b8(wave), {0x99, 0xFF}, b8(mode), {0xD6}, be16(0), be16(speed),
              {0xAE}, b8(depth)});
}
Bytes amp_controller(int controller, int rest_value, int center) {
  return {0x9A, static_cast<uint8_t>(controller), static_cast<uint8_t>(rest_value),
          static_cast<uint8_t>(center)};
}
Bytes lfo_delays(int pitch, int amp) { return cat({{0xE8}, be16(pitch), be16(amp)}); }
// A braced list of bytes cannot hold a Bytes value, so [0] takes the converted byte out again.
Bytes lfo_sync(int pitch, int amp) { return {0x9C, b8(pitch)[0], b8(amp)[0]}; }
Bytes portamento(int n, int step, int gate, int delay, int amount, int fine, int mode) {
  return cat({{0xE0}, b8(n), be16(step), be16(gate), be16(delay), be16(amount), b8(fine), b8(mode)});
}
// The four zero bytes fill the places in front of the amount. Negative amounts come in as 16-bit
// casts: -683 is 64853, written as FD 55.
Bytes auto_bend(int amount, int fine, int delay, int mode_byte) {
  return cat({{0xE1, 0, 0, 0, 0}, be16(amount), be16(fine), be16(delay), b8(mode_byte)});
}
// Always 14 bytes for up to eight notes: six bytes of command, step, gate and strum, then the
// notes and 0xFF for the unused places. note_song also passes a full set of eight, which needs no
// padding.
Bytes chord(int step, int gate, int strum, std::initializer_list<int> notes) {
  Bytes b = cat({{0xE2}, be16(step), be16(gate), b8(strum)});
  for (int n : notes) b.push_back(static_cast<uint8_t>(n));
  while (b.size() < 14) b.push_back(0xFF);
  return b;
}
// Nothing is padded or checked here; callers pass exactly eight entries, with 0xFF for the places
// they mask.
Bytes table(uint8_t command, std::initializer_list<int> entries) {
  Bytes b = {command};
  for (int e : entries) b.push_back(static_cast<uint8_t>(e));
  return b;
}
Bytes fade(int s) { return {0xA6, static_cast<uint8_t>(s)}; }
Bytes master_fade(int s) { return {0xCC, static_cast<uint8_t>(s)}; }
Bytes header(int maker, int device, int model) {
  return {0xEB, b8(maker)[0], b8(device)[0], b8(model)[0]};
}
Bytes bend_legato(int on) { return {0xC5, b8(on)[0]}; }
Bytes bend_up(int v) { return cat({{0x96}, be16(v)}); }
Bytes held_on(int n) { return {0xCD, b8(n)[0]}; }
Bytes wait_clocks(int step) { return {0xD0, b8(step)[0], 0}; }

// A common-section user wave registration.
Bytes user_wave(int number, int end_mode, int loop_pos, std::initializer_list<int> samples) {
  // The sample count comes from the list, so it cannot disagree with the data; each sample then
  // takes two bytes.
  Bytes b = cat({{0x4A}, be16(static_cast<int>(samples.size())), b8(number), b8(end_mode),
                 be16(loop_pos)});
  for (int s : samples) b = cat({b, be16(s)});
  return b;
}

// A deterministic phrase of `count` events with awkward lengths: short
// steps that put several table points on one clock, steps that are not
// multiples of the bend interval, ties (also through rests), chords with
// and without strum, long notes and their continuation.
Bytes phrase(uint32_t seed, int count) {
  // Unsigned arithmetic wraps by definition, so a seed gives the same phrase on every platform.
  // Seed 0 works as well: it starts from 12345.
  static const int kSteps[] = {1, 2, 3, 5, 7, 8, 12, 13, 24, 31, 47, 48, 96, 191};
  uint32_t x = seed * 2654435761u + 12345u;
  auto next = [&](uint32_t n) {
    x = x * 1103515245u + 12345u;
    // Uses the upper half because the low bits of such a generator repeat after very few steps.
    // `n` must not be 0.
    return (x >> 16) % n;
  };
  Bytes b;
  for (int i = 0; i < count; ++i) {
    // Step, note and kind are drawn in this order for every event, and a plain note draws once
    // more for its gate. Another draw, or another order, changes the rest of the phrase and with
    // it the recorded checksums. Notes lie between 40 and 79.
    int step = kSteps[next(sizeof kSteps / sizeof kSteps[0])];
    int n = 40 + static_cast<int>(next(40));
    uint32_t kind = next(16);
    Bytes e;
    // Of 16 kinds, seven are plain notes and two are ties; each of the other seven forms has one.
    if (kind < 7) {
      // The draw is at most step - 1, so the gate is never 0: step 5 gives gates 1 to 5, step 1
      // only 1.
      e = note(n, step, step - static_cast<int>(next(static_cast<uint32_t>(step))));  // gate <= step
    } else if (kind < 9) {
      // As the last event of a phrase, this tie runs into whatever the song places behind the
      // phrase, a setting command included.
      e = note(n, step, 0xFF);  // tie into the next event
    } else if (kind == 9) {
      e = rest(step);
    } else if (kind == 10) {
      e = chord(step, step, 0, {n, n + 4, n + 7});
    } else if (kind == 11) {
      e = chord(step + 8, step + 4, 2, {n, n + 3, n + 7, n + 12});
    } else if (kind == 12) {
      // Steps of 301 to 491 do not fit the single byte of a plain note, hence the long form; the
      // gate of 290 always ends before the step.
      e = long_note(n, 300 + step, 290);
    } else if (kind == 13) {
      e = cat({note(n, step, 0xFF), long_note(0xD0, step, step)});  // continuation of a tie
    } else if (kind == 14) {
      e = cat({note(n, step, 0xFF), rest(step)});  // the tie runs on through the rest
    } else {
      // The + 1 keeps the gate above 0 for step 1, and the result never exceeds the step: step 1
      // gives 1, step 2 gives 2, step 31 gives 16.
      e = cat({note(n, step, 0xFF), note(n + 2, step, step / 2 + 1)});  // re-key in a tie
    }
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

// One song before it is put together. `common` holds only what the song adds to the common
// section; build puts its own command in front.
struct Song {
  Bytes common;
  std::vector<std::pair<uint8_t, Bytes>> tracks;  // channel byte, commands
};

// Every song gets the same 0x05 command with 120 first, so a change here touches all recorded
// checksums.
Bytes build(const Song& s) {
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120), s.common}));
  for (const auto& [channel, commands] : s.tracks) b.track(channel, commands);
  return b.build();
}

// Registers numbers 8 to 12. The songs also select 13 (pitch) and 14 (amplitude), which stay
// unregistered, so that case is covered by the checksums too.
Bytes waves() {
  return cat({user_wave(8, 0, 0, {0, 200, 400, 600, 300, -100}),      // stops at its end
              user_wave(9, 1, 2, {-300, 0, 300, 600, 900, 600}),     // loops from sample 2
              user_wave(10, 2, 0, {0, 30, 60, 90, 120}),             // ping-pong
              user_wave(11, 2, 0, {40}),                             // one sample, ping-pong
              user_wave(12, 1, 0, {10, -20, 30, -40, 50, -60, 70})});
}

// The pitch LFO with every wave, in both depth units, with delays and sync.
Song pitch_song() {
  Song s{waves(), {}};
  const int wave_list[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13};  // 13: never registered
  uint8_t ch = 9;
  for (int w : wave_list) {
    // Odd wave numbers use mode 1 and even ones mode 2, so both depth units occur: wave 3 gets
    // mode 1 with depth 360, wave 8 mode 2 with depth 460. The later pitch_lfo call puts every
    // track on mode 1 with depth 64.
    int mode = (w % 2) ? 1 : 2;
    Bytes t = cat({pitch_lfo(mode, w, 3 + w % 5, w == 1 ? 40 : 300 + 20 * w), phrase(w, 30),
                   lfo_delays(5, 0), phrase(w + 100, 20), lfo_sync(1, 0), pitch_lfo(1, w, 7, 64),
                   phrase(w + 200, 25), bend_up(300), phrase(w + 300, 10)});
    s.tracks.push_back({ch, t});
    // Ten waves take the channel bytes 9 to 18; the return to 9 would matter only with more than
    // 16 waves.
    ch = static_cast<uint8_t>(ch == 24 ? 9 : ch + 1);
  }
  return s;
}

// The amplitude LFO with every wave, positive and negative depths.
Song amp_song() {
  Song s{waves(), {}};
  const int wave_list[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 14};
  uint8_t ch = 9;
  for (int w : wave_list) {
    // Seeds overlap between neighbouring waves: the second phrase of wave 0 and the first of wave
    // 1 both use seed 8, so the same opening events are rendered with different waves and
    // settings.
    Bytes t = cat({volume(100), amp_controller(11, 127, 64), amp_lfo(1, w, 2 + w % 4, 40),
                   phrase(w + 7, 30), amp_lfo(1, w, 5, 0xE0), lfo_delays(0, 9), phrase(w + 8, 25),
                   lfo_sync(0, 1), amp_lfo(1, w, 3, 100), phrase(w + 9, 20)});
    s.tracks.push_back({ch, t});
    ch = static_cast<uint8_t>(ch + 1);
  }
  return s;
}

// Both LFOs together, in controller mode and as software LFOs, switched
// off and on between notes.
Song mixed_lfo_song() {
  Song s{waves(), {}};
  // Mode 0 is the controller mode. 0xBB and 0xBC are the switches of the two LFOs; the last phrase
  // plays with the first switched on again and the second off.
  s.tracks.push_back({9, cat({pitch_lfo(0, 2, 6, 64), lfo_delays(12, 0), phrase(21, 30),
                              amp_controller(11, 100, 90), amp_lfo(0, 2, 6, 80),
                              lfo_delays(6, 12), phrase(22, 30), {0xBB, 0x00}, phrase(23, 10),
                              {0xBB, 0x01}, {0xBC, 0x00}, phrase(24, 10)})});
  // The second pair of settings arrives without a reset, so the new waves start from the state
  // that the first phrase left behind.
  s.tracks.push_back({10, cat({pitch_lfo(2, 2, 6, 683), amp_lfo(1, 0, 4, 30), phrase(31, 40),
                               pitch_lfo(1, 9, 2, 64), amp_lfo(1, 10, 3, 0xF0), phrase(32, 40)})});
  s.tracks.push_back({11, cat({pitch_lfo(1, 1, 5, 32), amp_lfo(1, 1, 5, 20), lfo_sync(1, 1),
                               phrase(41, 40), lfo_delays(20, 30), phrase(42, 30)})});
  s.tracks.push_back({12, cat({pitch_lfo(1, 3, 8, 100), amp_lfo(1, 3, 8, 50), phrase(51, 40),
                               pitch_lfo(2, 8, 4, 1), amp_lfo(1, 8, 4, 1), phrase(52, 30)})});
  return s;
}

// Portamento, automatic bend and bend-legato.
Song slide_song() {
  Song s{{}, {}};
  // Gate 0xFFFF is the two-byte form of the tie, so the third slide runs on into note 64. The
  // slide of 13 clocks has amount and fine part 0, which covers a portamento that has nowhere to
  // go.
  s.tracks.push_back({9, cat({{0xBD, 0x01}, portamento(60, 48, 48, 0, 100, 0, 1),
                              portamento(64, 47, 40, 5, 20, 130, 0xFF),
                              portamento(62, 96, 0xFFFF, 10, 7, 200, 1), note(64, 24, 20),
                              portamento(60, 13, 13, 0, 0, 0, 1), phrase(61, 20),
                              portamento(55, 191, 150, 30, 3, 77, 1), phrase(62, 10)})});
  s.tracks.push_back({10, cat({auto_bend(static_cast<uint16_t>(-683), 683, 12, 1), phrase(71, 25),
                               auto_bend(0, 1366, 0, 0xFF), phrase(72, 20), {0xBD, 0x00},
                               phrase(73, 5)})});
  // Four tied notes climb an octave from 60 to 72 before the phrase starts. The LFO then joins
  // while bend-legato is still on, and the last phrase plays with it off, which covers the way
  // back.
  s.tracks.push_back({11, cat({bend_legato(1), note(60, 24, 0xFF), note(64, 24, 0xFF),
                               note(67, 24, 0xFF), note(72, 24, 20), phrase(81, 30),
                               pitch_lfo(1, 2, 4, 32), phrase(82, 30), bend_legato(0),
                               phrase(83, 10)})});
  s.tracks.push_back({12, cat({bend_legato(1), auto_bend(200, static_cast<uint16_t>(-400), 3, 1),
                               phrase(91, 30), pitch_lfo(2, 0, 5, 500), phrase(92, 20)})});
  return s;
}

// The three step tables, with both LFO modes and the mask forms.
Song table_song() {
  Song s{{}, {}};
  s.tracks.push_back({9, cat({table(0xE3, {10, 20, 20, 30, 0xFF, 40, 50, 60}), {0xBE, 0x00},
                              phrase(101, 40), table(0xE3, {0xFF, 5, 5, 5, 90, 0xFF, 1, 2}),
                              phrase(102, 30)})});
  // The same table command is used in controller mode (0x99 with 0) and then in mode 1. After 0xEE
  // comes a mask, but all eight values follow whatever it selects: 0x55 has four bits set and 16
  // bytes of data still come after it.
  s.tracks.push_back({10, cat({{0x99, 0x00, 0xFF}, table(0xE4, {10, 20, 20, 30, 40, 40, 50, 60}),
                               phrase(111, 30), {0x99, 0x01, 0xFF},
                               table(0xE4, {20, 0xFF, 40, 0xFF, 60, 80, 80, 20}), phrase(112, 30),
                               cat({{0xEE, 0x55}, be16(100), be16(200), be16(300), be16(400),
                                    be16(500), be16(600), be16(700), be16(800)}),
                               phrase(113, 20)})});
  s.tracks.push_back({11, cat({amp_controller(11, 127, 100), {0x99, 0xFF, 0x00},
                               table(0xE5, {100, 90, 90, 80, 70, 70, 60, 100}), phrase(121, 30),
                               {0x99, 0xFF, 0x01}, table(0xE5, {20, 20, 30, 0xFF, 10, 5, 5, 20}),
                               phrase(122, 30), {0xEF, 0xF0, 1, 2, 3, 4, 5, 6, 7, 8},
                               phrase(123, 20)})});
  // Both LFOs and all three tables are active together here, so their changes can fall on the same
  // clock.
  s.tracks.push_back({12, cat({pitch_lfo(1, 2, 3, 40), amp_lfo(1, 0, 3, 30),
                               table(0xE4, {10, 30, 30, 50, 0xFF, 70, 90, 10}),
                               table(0xE5, {10, 10, 20, 20, 30, 30, 40, 40}),
                               table(0xE3, {1, 2, 3, 4, 5, 6, 7, 8}), {0xBE, 0x00},
                               phrase(131, 40)})});
  return s;
}

// Fades of both kinds, each master-volume form, and the closing fade after
// [do]...[loop].
Song fade_song() {
  Song s{{}, {}};
  s.tracks.push_back({9, cat({volume(110), fade(3), phrase(141, 40), fade(0), phrase(142, 5)})});
  s.tracks.push_back({10, cat({volume(90), fade(-5), phrase(151, 40), pitch_lfo(1, 2, 6, 64),
                               fade(20), phrase(152, 40)})});
  // The header comes before master_fade because it decides in which form the master volume is
  // sent. The next track changes its header halfway and so uses two forms in one track.
  s.tracks.push_back({11, cat({header(0x41, 0x10, 0x16), master_fade(2), phrase(161, 30)})});
  s.tracks.push_back({12, cat({header(0x41, 0x10, 0x42), master_fade(-4), phrase(171, 30),
                               header(0x43, 0x10, 0x4C), master_fade(6), phrase(172, 30)})});
  s.tracks.push_back({13, cat({header(0x44, 0x10, 0x42), master_fade(3), phrase(181, 20)})});
  // This track and the next are the only ones in the song with an endless loop, so they are what
  // -J and -l1 act on in the cases below. Their loops differ in length, and here a phrase also
  // stands behind the loop.
  s.tracks.push_back({14, cat({volume(100), pitch_lfo(1, 0, 4, 50), phrase(191, 6), loop_start(),
                               phrase(192, 12), loop_end(), phrase(193, 4)})});
  s.tracks.push_back({15, cat({volume(100), amp_lfo(1, 2, 4, 30), loop_start(), rest(96),
                               phrase(201, 8), loop_end()})});
  return s;
}

// Chords, strums, held notes, waits and sync between tracks.
Song note_song() {
  Song s{{}, {}};
  // The second chord is tied by 0xFFFF into the third, which shares only note 60 with it: one note
  // can run on while the others change.
  s.tracks.push_back({9, cat({chord(48, 40, 0, {60, 64, 67}), chord(48, 0xFFFF, 4, {60, 64, 67}),
                              chord(48, 40, 0, {60, 65, 69}), held_on(50), note(50, 24, 20),
                              held_on(52), chord(24, 24, 3, {52, 55, 59}), rest(12),
                              held_on(40), rest(24), send_to(1), phrase(211, 30)})});
  // Waits for the send_to(1) of the first track, so its clocks depend on when that track gets
  // there.
  s.tracks.push_back({10, cat({pitch_lfo(1, 2, 5, 40), wait_here(), phrase(221, 20),
                               wait_clocks(30), phrase(222, 10), chord(7, 7, 1, {40, 41, 42, 43, 44, 45, 46, 47}),
                               phrase(223, 10)})});
  return s;
}

// Everything at once, also on an FM track (bend scaling with -m).
Song dense_song() {
  Song s{waves(), {}};
  // The common set-up of all three tracks. Settings placed behind it replace single parts: the
  // second track takes pitch wave 10 instead of 2 but keeps the amplitude LFO, the table and the
  // fade.
  Bytes all = cat({volume(100), amp_controller(11, 120, 100), pitch_lfo(1, 2, 4, 48),
                   amp_lfo(1, 0, 3, 25), table(0xE3, {10, 20, 30, 40, 50, 60, 70, 80}),
                   {0xBE, 0x00}, fade(-8), {0xBD, 0x01}});
  s.tracks.push_back({9, cat({all, phrase(231, 40), portamento(60, 48, 48, 4, 30, 20, 1),
                              phrase(232, 20), fade(9), phrase(233, 40)})});
  s.tracks.push_back({2, cat({all, pitch_lfo(1, 10, 3, 64), phrase(241, 40),
                              auto_bend(100, 300, 0, 1), phrase(242, 30)})});
  s.tracks.push_back({10, cat({all, pitch_lfo(1, 12, 2, 64), amp_lfo(1, 9, 2, 40), lfo_sync(1, 1),
                               phrase(251, 60)})});
  return s;
}

// One recorded conversion. The song is a function, so it is built only when the test reaches its
// case, and one song can serve several switch sets, each with its own checksum.
struct Case {
  const char* name;
  Song (*song)();
  std::vector<std::string> switches;
  uint64_t expected;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      {"pitch_B1", pitch_song, {"-B1"}, 0x58979f75da1de562ULL},
      {"pitch_B3", pitch_song, {"-B3"}, 0xd9c4e8c5919ae506ULL},
      {"pitch_B7_fm", pitch_song, {"-B7", "-m"}, 0xe4777aabf8657ae7ULL},
      {"amp_B1", amp_song, {"-B1"}, 0xd44421ecdc9cd7a5ULL},
      {"amp_B3", amp_song, {"-B3"}, 0xb0affaba58cbef13ULL},
      {"mixed_B1", mixed_lfo_song, {"-B1"}, 0xa4199515ef391737ULL},
      {"mixed_B3_no_running_status", mixed_lfo_song, {"-B3", "-s"}, 0xf4ecc8d16e650112ULL},
      {"slide_B1", slide_song, {"-B1"}, 0xa40e1327d2567106ULL},
      {"slide_B3", slide_song, {"-B3"}, 0x8acd7affbbfbee56ULL},
      {"table_B1", table_song, {"-B1"}, 0xc188f06190bdfc82ULL},
      {"table_B3", table_song, {"-B3"}, 0xd34b49060c97a208ULL},
      {"fade_B1", fade_song, {"-B1"}, 0x8169feb038e46ec9ULL},
      {"fade_B3_loops", fade_song, {"-B3", "-l1", "-f20", "-d30"}, 0xe21d3f01f877e88fULL},
      {"fade_B1_fit_loops", fade_song, {"-B1", "-J", "-i"}, 0x099abf7cd92739b1ULL},
      {"notes_B1", note_song, {"-B1"}, 0xf3b730a963d82236ULL},
      {"notes_B3_release", note_song, {"-B3", "-r10"}, 0xd5c46ff644b0da3dULL},
      {"dense_B1_fm", dense_song, {"-B1", "-m"}, 0xd1a772d2a9a99261ULL},
      {"dense_B3_fm", dense_song, {"-B3", "-m", "-i2"}, 0x1b5ad32b21904598ULL},
      {"dense_B127", dense_song, {"-B127"}, 0xf8bbfe794bc3023aULL},
  };
  return kCases;
}

TEST(RenderChecksum, EveryModulationGivesTheRecordedBytes) {
  for (const Case& c : cases()) {
    // Expectations rather than assertions, so one run goes through all cases and prints every new
    // checksum.
    ConvertResult r = convert(build(c.song()), c.switches);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.messages;
    // Checked apart from the checksum: a newly recorded value could otherwise hide a malformed
    // file.
    EXPECT_EQ(smf_problem(r.midi), "") << c.name;
    char got[32];
    // Sixteen digits with leading zeros, the form used in the table; with 0x and the end mark that
    // takes 19 of the 32 bytes.
    std::snprintf(got, sizeof got, "0x%016llx", static_cast<unsigned long long>(checksum(r)));
    EXPECT_EQ(checksum(r), c.expected) << c.name << ": checksum " << got << ", "
                                       << r.midi.size() << " MIDI bytes";
  }
}

}  // namespace
