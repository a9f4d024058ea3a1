// Writes the example song with the test fixture builder:
//   ./build/make_example examples/song.zmd
// writes examples/song.zmd and its signature file examples/song.sig.
//
// A short piece in C major, 4/4, tempo 120, for three MIDI channels:
//   1  melody (flute): a pick-up bar that releases the bass, a repeat with
//      two endings (A B A X), a segno section with d.s. and coda, vibrato
//      on the first phrase after the segno, a portamento note, a slower
//      tempo for one bar and the first tempo again at the coda;
//   2  chords (strings): held and strummed chords, a tie into the same
//      chord, rests;
//   3  bass: waits until the melody signals it at bar 2, then plays tied
//      and long notes.
// Every track ends with the same two-bar [do]...[loop]: played twice, then
// once more and again while the song fades out.
#include <cstdio>
#include <string>

#include "base/messages.h"
#include "track_asm.h"
#include "zmd_builder.h"
#include "zmd_commands.h"

using namespace kelvo::internal;

namespace {

// Clocks at the default timebase of 192 per whole note.
constexpr int kQuarter = 48;
constexpr int kHalf = 96;
constexpr int kWhole = 192;
constexpr int kTie = 0xFF;

// Sounding length of a note of the given step: a little detached.
int gate_of(int step) { return step - step / 8; }

Bytes play(int n, int step) { return note(n, step, gate_of(step)); }
Bytes tied(int n, int step) { return note(n, step, kTie); }

// E2H: step, gate, strum, then eight note bytes (FFH ends the chord).
Bytes chord(std::initializer_list<int> notes, int step, int gate, int strum = 0) {
  Bytes b = cat({{0xE2}, be16(step), be16(gate), {static_cast<uint8_t>(strum)}});
  for (int n : notes) b.push_back(static_cast<uint8_t>(n));
  while (b.size() < 14) b.push_back(0xFF);
  return b;
}

// E0H: a note whose pitch slides by `amount` + `fine`/256 bend units a clock.
Bytes portamento(int n, int step, int gate, int amount, int fine) {
  return cat({{0xE0, static_cast<uint8_t>(n)}, be16(step), be16(gate), be16(0), be16(amount),
              {static_cast<uint8_t>(fine), 0x01}});
}

// One track's bytes, with the distances of the repeat commands worked out.
using Track = TrackAsm;

constexpr int kBassTrack = 2;  // 0-based index in the track table

Bytes melody() {
  Track t;
  t.put(cat({program(74), volume(100), pan(72), velocity(110)}));
  // Pick-up bar; the bass enters with bar 2.
  t.put(cat({rest(kQuarter), play(67, kQuarter), play(69, kQuarter), play(71, kQuarter)}));
  t.put(send_to(kBassTrack));
  // |: A |1 B :|2 X
  int again = t.repeat_start(2);
  t.put(cat({play(72, kQuarter), play(76, kQuarter), tied(79, kQuarter), play(79, kQuarter)}));
  int first = t.ending(1);
  t.put(cat({play(81, kQuarter), play(79, kQuarter), play(77, kQuarter), play(76, kQuarter)}));
  t.repeat_end(again);
  t.land(first);
  int second = t.ending(2);
  t.put(cat({play(74, kQuarter), play(71, kQuarter), play(72, kHalf)}));
  t.repeat_end(again);
  t.land(second);
  // $ C1 [tocoda] C2 [d.s.] [coda] D
  t.put(segno());
  t.put(cat({vibrato_on(), play(76, kHalf), play(74, kQuarter), play(72, kQuarter), vibrato_off()}));
  t.put(to_coda());
  // One semitone up over the half note: 42 + 171/256 units a clock.
  t.put(cat({tempo(100), portamento(71, kHalf, kHalf, 42, 171), rest(kQuarter),
             play(67, kQuarter)}));
  t.put(dal_segno());
  t.put(coda());
  t.put(cat({tempo(120), play(72, kHalf), play(67, kQuarter), play(72, kQuarter)}));
  // The endless part.
  t.put(loop_start());
  t.put(cat({play(76, kQuarter), play(74, kQuarter), play(72, kQuarter), play(74, kQuarter),
             play(76, kHalf), play(79, kHalf)}));
  t.put(loop_end());
  return t.bytes();
}

Bytes chords() {
  Track t;
  t.put(cat({program(49), volume(80), pan(48), velocity(90)}));
  t.put(rest(kWhole));  // the pick-up bar is silent here
  // A B A X, written out: C (tied into itself), F G, C, G7 C (strummed).
  t.put(cat({chord({60, 64, 67}, kHalf, 0xFFFF), chord({60, 64, 67}, kHalf, 90),
             chord({60, 65, 69}, kHalf, 90), chord({59, 62, 67}, kHalf, 90),
             chord({60, 64, 67}, kWhole, 180),
             chord({55, 59, 62, 65}, kHalf, 90), chord({60, 64, 67}, kHalf, 90, 6)}));
  // C1 C2 C1 D: Am F, G with a rest, Am F, C.
  Bytes c1 = cat({chord({57, 60, 64}, kHalf, 90), chord({57, 60, 65}, kHalf, 90)});
  t.put(cat({c1, chord({55, 59, 62}, kHalf + kQuarter, 130, 4), rest(kQuarter), c1,
             chord({55, 60, 64}, kWhole, 180, 8)}));
  t.put(loop_start());
  t.put(cat({chord({60, 64, 67}, kHalf, 90), chord({59, 62, 67}, kHalf, 90),
             chord({60, 64, 67}, kHalf + kQuarter, 130), rest(kQuarter)}));
  t.put(loop_end());
  return t.bytes();
}

Bytes bass() {
  Track t;
  t.put(cat({program(33), volume(100), pan(64), velocity(100)}));
  t.put(wait_here());  // until the melody's pick-up bar has been played
  t.put(cat({tied(48, kHalf), play(48, kHalf), play(41, kHalf), play(43, kHalf),
             play(48, kQuarter), play(52, kQuarter), play(55, kQuarter), play(52, kQuarter),
             play(43, kHalf), play(48, kHalf)}));
  Bytes c1 = cat({play(45, kHalf), play(41, kHalf)});
  t.put(cat({c1, long_note(43, kWhole, 180), c1, long_note(36, kWhole, 180)}));
  t.put(loop_start());
  t.put(cat({play(36, kHalf), play(43, kHalf), play(45, kHalf), rest(kQuarter),
             play(43, kQuarter)}));
  t.put(loop_end());
  return t.bytes();
}

// The common section: title, tempo, and a sound-module reset as set-up
// exclusive message.
Bytes common_section() {
  Bytes reset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  return cat({{0x7F}, text_bytes("kelvo example song"), {0x05}, be16(120),
              {0x18}, be16(static_cast<int>(reset.size())), reset});
}

// Track names, copyright, time and key signature; CR LF lines as the
// songs' home system writes them. The keys are the Shift_JIS texts.
std::string signature_file() {
  std::string s = "* kelvo example song: track names, copyright, signatures\r\n";
  s += std::string(msg::kSigKeyName) + "Melody\r\n";
  s += std::string(msg::kSigKeyName) + "Chords\r\n";
  s += std::string(msg::kSigKeyName) + "Bass\r\n";
  s += std::string(msg::kSigKeyCopyright) + "(C) 2026 the kelvo authors, free to use\r\n";
  s += std::string(msg::kSigKeyTime) + "4/4\r\n";
  s += std::string(msg::kSigKeyKey) + "C\r\n";
  return s;
}

bool write_file(const std::string& name, const void* data, size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) {
    std::perror(name.c_str());
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !ok) {
    std::perror(name.c_str());
    return false;
  }
  return true;
}

// song.zmd -> song.sig
std::string signature_name(const std::string& zmd) {
  size_t slash = zmd.rfind('/');
  size_t dot = zmd.rfind('.');
  if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash + 2))
    return zmd + ".sig";
  return zmd.substr(0, dot) + ".sig";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example output.zmd\n");
    return 2;
  }
  ZmdBuilder b;
  b.common(common_section());
  b.track(9, melody());   // MIDI channel 1
  b.track(10, chords());  // MIDI channel 2
  b.track(11, bass());    // MIDI channel 3
  Bytes zmd = b.build();
  std::string sig = signature_file();
  if (!write_file(argv[1], zmd.data(), zmd.size())) return 1;
  if (!write_file(signature_name(argv[1]), sig.data(), sig.size())) return 1;
  return 0;
}
