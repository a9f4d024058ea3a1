// Writes the songs of the whole-program benchmark and of the instruction
// counts (bench/instructions.sh).
// - dense: 16 tracks of 12,000 notes of 48 clocks each, every note under a
//   software pitch LFO (triangle, one semitone deep, in 1/64 semitones), so
//   that at -B1 nearly every clock writes a pitch bend;
// - plain: 16 tracks of 100,000 plain notes of 48 clocks, gate 44, no
//   modulation: a note-on and a note-off a note;
// - single: the plain song with every note on key 60.
// A third argument sets the notes of each track instead.
//
//   make_dense_song out.zmd [dense|plain|single] [notes]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zmd_builder.h"

namespace {

Bytes dense_song(int notes) {
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120)}));
  for (int t = 0; t < 16; ++t) {
    Bytes cmds = cat({{0x98, 0x02, 0xFF},      // triangle pitch LFO
                      {0x99, 0x01, 0xFF},      // as a software LFO, depth in 1/64 semitone
                      {0xD6}, be16(6), be16(0),  // speed 6
                      {0xE6}, be16(64)});      // one semitone, on
    for (int i = 0; i < notes; ++i) {
      Bytes n = note(48 + (i * 5 + t) % 36, 48, 48);
      cmds.insert(cmds.end(), n.begin(), n.end());
    }
    b.track(static_cast<uint8_t>(9 + t), cmds);
  }
  return b.build();
}

Bytes plain_song(int notes, bool one_key) {
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120)}));
  for (int t = 0; t < 16; ++t) {
    Bytes cmds;
    cmds.reserve(static_cast<size_t>(notes) * 3);
    for (int i = 0; i < notes; ++i) {
      Bytes n = note(one_key ? 60 : 48 + (i * 7 + t) % 36, 48, 44);
      cmds.insert(cmds.end(), n.begin(), n.end());
    }
    b.track(static_cast<uint8_t>(9 + t), cmds);
  }
  return b.build();
}

}  // namespace

int main(int argc, char** argv) {
  const char* kind = argc >= 3 ? argv[2] : "dense";
  const bool dense = std::strcmp(kind, "dense") == 0;
  const bool single = std::strcmp(kind, "single") == 0;
  const bool known = dense || single || std::strcmp(kind, "plain") == 0;
  const int notes = argc == 4 ? std::atoi(argv[3]) : dense ? 12000 : 100000;
  if (argc < 2 || argc > 4 || !known || notes <= 0) {
    std::fprintf(stderr, "usage: make_dense_song out.zmd [dense|plain|single] [notes]\n");
    return 2;
  }
  Bytes zmd = dense ? dense_song(notes) : plain_song(notes, single);
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(zmd.data(), 1, zmd.size(), f) != zmd.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
