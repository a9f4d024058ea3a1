// Builds the bytes of one track with the jump distances of the repeat and
// skip commands worked out from labels.
#pragma once

#include <cstdint>

#include "zmd_builder.h"

class TrackAsm {
 public:
  TrackAsm& put(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  int here() const { return static_cast<int>(bytes_.size()); }

  // C1H CFH n; returns the offset of the CFH byte that C2H jumps back to.
  int repeat_start(int n) {
    put({0xC1, 0xCF, static_cast<uint8_t>(n)});
    return here() - 2;
  }
  // C2H back to the CFH byte at `mark`.
  TrackAsm& repeat_end(int mark) { return put(cat({{0xC2}, be16(here() + 3 - mark)})); }

  // A forward jump (C3H k, C4H, F1H) whose distance is set by land(); the
  // returned handle names it.
  int ending(int k) { return forward({0xC3, static_cast<uint8_t>(k)}); }
  int exit_last_pass() { return forward({0xC4}); }
  int skip() { return forward({0xF1}); }
  // Makes the jump `handle` land here.
  TrackAsm& land(int handle) {
    int distance = here() - (handle + 2);
    bytes_[handle] = static_cast<uint8_t>(distance >> 8);
    bytes_[handle + 1] = static_cast<uint8_t>(distance);
    return *this;
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  int forward(const Bytes& head) {
    put(head);
    put({0, 0});
    return here() - 2;
  }
  Bytes bytes_;
};
