// Writes the example song, examples/song.zmd, with the test fixture builder:
//   ./build/make_example examples/song.zmd
// A short piece: a title, tempo 120, a melody on MIDI channel 1 and a bass
// line on MIDI channel 2.
#include <cstdio>

#include "zmd_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example output.zmd\n");
    return 2;
  }
  ZmdBuilder b;
  b.common(cat({{0x7F}, text_bytes("kelvo example"), {0x05}, be16(120)}));

  // Quarter notes are 48 clocks at the default timebase.
  Bytes melody = cat({note(72, 48, 44), note(74, 48, 44), note(76, 48, 44), note(72, 48, 44),
                      note(76, 48, 44), note(77, 48, 44), note(79, 96, 90), rest(48),
                      note(79, 24, 22), note(77, 24, 22), note(76, 48, 44), note(72, 96, 90)});
  Bytes bass = cat({note(48, 96, 90), note(43, 96, 90), note(48, 96, 90), note(43, 48, 44),
                    note(48, 144, 136)});
  b.track(9, melody);   // MIDI channel 1
  b.track(10, bass);    // MIDI channel 2

  Bytes zmd = b.build();
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(zmd.data(), 1, zmd.size(), f) == zmd.size();
  if (std::fclose(f) != 0 || !ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
