// A song of many short notes on one track, for runs over many songs that
// must last long enough to be interrupted.
#pragma once

#include <string>

#include "program_runner.h"
#include "zmd_builder.h"

inline std::string long_song(int notes) {
  Bytes t;
  for (int i = 0; i < notes; ++i) {
    Bytes n = note(60 + i % 12, 12, 10);
    t.insert(t.end(), n.begin(), n.end());
  }
  ZmdBuilder b;
  b.track(9, t);
  return program_runner::as_string(b.build());
}
