// Writes the fuzzer's seed corpus in its framing (fuzz_input.h):
//   ./build/make_corpus fuzz/corpus examples/song.zmd examples/song.sig
// The example song with and without its signature file under several
// switch sets, and small songs from the test fixture builder that reach the
// repeat structures, the endless loop, modulation, exclusives, raw data,
// marks, synchronisation, tempo, the common section, MDD files and
// signature files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "base/messages.h"
#include "fuzz_input.h"
#include "track_asm.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

using fuzz_input::Case;

Bytes read_bytes(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool write_case(const std::string& dir, const std::string& name, const Case& c) {
  Bytes b = fuzz_input::frame(c);
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

Case song(size_t set, const Bytes& zmd) {
  Case c;
  c.switch_set = set;
  c.zmd = zmd;
  return c;
}

// Software vibrato and an amplitude LFO, then long notes.
Bytes modulated_track() {
  return cat({{0x99, 0x01, 0xFF}, {0x98, 0x02, 0xFF}, {0xD6}, be16(6), be16(0), {0xE8}, be16(24),
              be16(0xFFFF), {0xE6}, be16(96), note(60, 96, 90), long_note(62, 400, 380), {0xBB, 0x00},
              note(64, 48, 40)});
}

// A repeat with two endings, a segno with d.s. and coda, a skip.
Bytes structure_track() {
  TrackAsm t;
  int mark = t.repeat_start(2);
  t.put(note(60, 48, 40));
  int first = t.ending(1);
  t.put(note(62, 48, 40)).repeat_end(mark);
  t.land(first);
  t.put(note(64, 48, 40));
  t.put({0xC0, 0x04}).put(note(65, 48, 40)).put({0xC0, 0x07}).put(note(67, 48, 40));
  t.put({0xC0, 0x05}).put({0xC0, 0x06}).put(note(72, 96, 90));
  int skip = t.skip();
  t.put(note(71, 48, 40));
  t.land(skip);
  return t.bytes();
}

// The endless loop with a chord and a tie inside.
Bytes loop_track() {
  Bytes chord = cat({{0xE2}, be16(96), be16(90), {0x04, 60, 64, 67, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
  return cat({note(48, 48, 40), {0xC0, 0x09}, chord, note(50, 48, 0xFF), note(50, 48, 40), {0xC0, 0x0A}});
}

// Exclusives (with a header), a raw block with running status and an
// exclusive, marks, controllers.
Bytes data_track() {
  Bytes raw = {0x90, 60, 100, 62, 100, 0xF0, 0x41, 0x10, 0x42, 0xF7, 0xC0, 5};
  return cat({{0xEB, 0x41, 0x10, 0x42}, {0xEA, 0x40, 0x00, 0x7F, 0x00, 0xFF}, {0xEC}, be16(static_cast<int>(raw.size())),
              raw, {0xC0, 11}, note(60, 48, 40), {0xC0, 12}, {0xA0, 0x05, 0xB4, 0x40, 0xB6, 0x10},
              {0xD3, 0x01, 0x02}, note(61, 48, 40)});
}

// `count` notes walking over three octaves, with steps and gates that vary.
Bytes phrase(int seed, int count) {
  Bytes t;
  for (int i = 0; i < count; ++i) {
    int length = 24 * (1 + (seed + i) % 3);
    t = cat({t, note(48 + (seed * 5 + i * 7) % 36, length, length - 4 - (i % 4) * 4)});
  }
  return t;
}

// Phrases in repeats with first endings, with modulation on every other
// track: a few hundred bytes per phrase.
Bytes full_track(int k, int phrases) {
  TrackAsm t;
  t.put(k % 2 ? modulated_track() : Bytes{0xA6, 0x05});
  for (int p = 0; p < phrases; ++p) {
    int mark = t.repeat_start(2);
    t.put(phrase(k + p, 24));
    int first = t.ending(1);
    t.put(phrase(k + p + 1, 8)).repeat_end(mark);
    t.land(first);
    t.put(phrase(k + p + 2, 12));
  }
  return t.bytes();
}

// A song of real size (several KB): many tracks of repeated, modulated
// phrases besides the structure and loop tracks, so that the fuzzer starts
// from inputs as long as the songs it is for.
Bytes full_song(int tracks, int phrases) {
  ZmdBuilder b;
  b.common(cat({{0x7F}, text_bytes("Full size"), {0x61}, text_bytes("seed")}));
  for (int k = 0; k < tracks; ++k) b.track(static_cast<uint8_t>(9 + k % 16), full_track(k, phrases));
  b.track(static_cast<uint8_t>(9 + tracks % 16), structure_track()).track(10, loop_track());
  return b.build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_corpus DIR SONG.ZMD SONG.SIG\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Bytes example = read_bytes(argv[2]);
  const Bytes example_sig = read_bytes(argv[3]);
  if (example.empty()) {
    std::fprintf(stderr, "make_corpus: cannot read %s\n", argv[2]);
    return 1;
  }
  bool ok = true;

  // The example song under every switch set, with its signature file under
  // a few.
  for (size_t set = 0; set < fuzz_input::switch_sets().size(); ++set) {
    Case c = song(set, example);
    if (set % 4 == 0) c.signature = example_sig;
    ok &= write_case(dir, "example-" + std::to_string(set), c);
  }

  ZmdBuilder plain;
  plain.track(9, cat({note(60, 48, 40), note(62, 48, 40)}));
  ok &= write_case(dir, "two-notes", song(0, plain.build()));

  ZmdBuilder mod;
  mod.track(9, modulated_track()).track(10, cat({{0xA6, 0x05}, note(60, 192, 180)}));
  ok &= write_case(dir, "modulation", song(10, mod.build()));

  ZmdBuilder structure;
  structure.track(9, structure_track()).track(10, loop_track());
  ok &= write_case(dir, "structure", song(0, structure.build()));
  ok &= write_case(dir, "structure-j", song(19, structure.build()));

  ZmdBuilder data;
  data.track(9, data_track());
  ok &= write_case(dir, "data", song(21, data.build()));

  // Synchronisation and tempo: track 1 waits for track 0's signal.
  ZmdBuilder sync;
  sync.track(9, cat({{0x91}, be16(120), note(60, 96, 90), {0xAF, 0x01}, {0x91}, be16(90), note(62, 48, 40)}))
      .track(10, cat({{0x83}, note(48, 96, 90)}));
  ok &= write_case(dir, "sync-tempo", song(3, sync.build()));

  // The common section: title, timebase, a text, and an MDD file.
  ZmdBuilder common;
  common.common(cat({{0x7F}, text_bytes("Fuzz title"), {0x42, 0x01, 0, 0, 0x01, 0x80}, {0x61}, text_bytes("note"),
                     {0x62}, text_bytes("SETUP.MDD")}))
      .track(9, note(60, 48, 40));
  Case with_mdd = song(16, common.build());
  with_mdd.mdd = text("* reset\r\nF0 41 10 42 12 40 00 7F 00 41 F7\r\nF0 7E 7F 09 01 F7\r\n");
  ok &= write_case(dir, "common-mdd", with_mdd);

  // One MDD file named again and again, each mention one command: the
  // file is read and parsed once, whatever the number of mentions.
  Bytes mentions;
  for (int k = 0; k < 200; ++k) mentions = cat({mentions, {0x62}, text_bytes("SETUP")});
  ZmdBuilder again;
  again.common(mentions).track(9, note(60, 48, 40));
  Case mdd_again = song(0, again.build());
  mdd_again.mdd = text("F0 41 10 42 12 40 00 7F 00 41 F7\r\n* " + std::string(2000, '-') + "\r\n");
  ok &= write_case(dir, "common-mdd-again", mdd_again);

  // A signature file with names, copyright, time and key changes.
  Case with_sig = song(0, structure.build());
  with_sig.signature = text("* names\r\n" + std::string(msg::kSigKeyName) + "Lead\r\n" +
                            std::string(msg::kSigKeyCopyright) + "(C) fuzz\r\n" + std::string(msg::kSigKeyTime) +
                            "3/4\r\n" + std::string(msg::kSigKeyTime) + "4/4,3\r\n" + std::string(msg::kSigKeyKey) +
                            "Am\r\n" + std::string(msg::kSigKeyKey) + "F#,2\r\n");
  ok &= write_case(dir, "signature", with_sig);
  Case other_sig = with_sig;
  other_sig.switch_set = 24;  // -g other.sig
  ok &= write_case(dir, "signature-g", other_sig);

  // Full-size songs: plain, with the loops fitted, and with a signature file
  // that names their tracks.
  ok &= write_case(dir, "full-song", song(0, full_song(8, 4)));
  ok &= write_case(dir, "full-song-j", song(19, full_song(6, 3)));
  Case full_sig = song(7, full_song(10, 3));
  std::string names;
  for (int k = 0; k < 12; ++k) names += std::string(msg::kSigKeyName) + "Part " + std::to_string(k) + "\r\n";
  full_sig.signature = text(names + std::string(msg::kSigKeyTime) + "3/4,9=4/4\r\n");
  ok &= write_case(dir, "full-song-sig", full_sig);

  if (!ok) std::fprintf(stderr, "make_corpus: cannot write to %s\n", dir.c_str());
  return ok ? 0 : 1;
}
