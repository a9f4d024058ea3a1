// Writes the songs of the whole-program benchmark.
// - dense: 16 tracks of 12,000 notes of 48 clocks each, every note under a
//   software pitch LFO (triangle, one semitone deep, in 1/64 semitones), so
//   that at -B1 nearly every clock writes a pitch bend;
// - plain: 16 tracks of 100,000 plain notes of 48 clocks, gate 44, no
//   modulation: a note-on and a note-off a note.
//
//   make_dense_song out.zmd [dense|plain]
#include <cstdio>
#include <cstring>

#include "zmd_builder.h"

namespace {

Bytes dense_song() {
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120)}));
  for (int t = 0; t < 16; ++t) {
    Bytes cmds = cat({{0x98, 0x02, 0xFF},      // triangle pitch LFO
                      {0x99, 0x01, 0xFF},      // as a software LFO, depth in 1/64 semitone
                      {0xD6}, be16(6), be16(0),  // speed 6
                      {0xE6}, be16(64)});      // one semitone, on
    for (int i = 0; i < 12000; ++i) {
      Bytes n = note(48 + (i * 5 + t) % 36, 48, 48);
      cmds.insert(cmds.end(), n.begin(), n.end());
    }
    b.track(static_cast<uint8_t>(9 + t), cmds);
  }
  return b.build();
}

Bytes plain_song() {
  ZmdBuilder b;
  b.common(cat({{0x05}, be16(120)}));
  for (int t = 0; t < 16; ++t) {
    Bytes cmds;
    cmds.reserve(100000 * 3);
    for (int i = 0; i < 100000; ++i) {
      Bytes n = note(48 + (i * 7 + t) % 36, 48, 44);
      cmds.insert(cmds.end(), n.begin(), n.end());
    }
    b.track(static_cast<uint8_t>(9 + t), cmds);
  }
  return b.build();
}

}  // namespace

int main(int argc, char** argv) {
  const bool plain = argc == 3 && std::strcmp(argv[2], "plain") == 0;
  if (argc < 2 || argc > 3 || (argc == 3 && !plain && std::strcmp(argv[2], "dense") != 0)) {
    std::fprintf(stderr, "usage: make_dense_song out.zmd [dense|plain]\n");
    return 2;
  }
  Bytes zmd = plain ? plain_song() : dense_song();
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(zmd.data(), 1, zmd.size(), f) != zmd.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
