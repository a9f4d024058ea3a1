// The signature list holds (bar, code) pairs; the code's type is code / 8192
// (0 key, 1 time signature). Events are placed by bar with the time
// signature in force, starting at bar 1 = the current end of the track.
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "midi/emitters.h"
#include "song/conductor_events.h"

namespace kelvo::internal {

namespace {

int pair_count(const SignatureList& list) {
  int n = 0;
  while (n < kSignaturePairs && list.words[2 * n] != -1) ++n;
  return n;
}

int16_t& bar_of(SignatureList& list, int i) { return list.words[2 * i]; }
int16_t code_of(const SignatureList& list, int i) { return list.words[2 * i + 1]; }
int type_of(int16_t code) { return code / 8192; }

void swap_pairs(SignatureList& list, int i, int j) {
  int16_t bar = list.words[2 * i], code = list.words[2 * i + 1];
  list.words[2 * i] = list.words[2 * j];
  list.words[2 * i + 1] = list.words[2 * j + 1];
  list.words[2 * j] = bar;
  list.words[2 * j + 1] = code;
}

}  // namespace

void sort_signatures(SignatureList& list) {
  int n = pair_count(list);
  for (int i = 0; i < n - 1; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (bar_of(list, j) < bar_of(list, i)) swap_pairs(list, i, j);
    }
  }
  // Within a bar a time signature must come first, because the key's place
  // is measured in the time signature in force.
  int p = 0;
  while (p < n) {
    if (type_of(code_of(list, p)) == 1) {
      ++p;
      continue;
    }
    int anchor = p;
    int16_t bar = bar_of(list, p);
    for (int q = p + 1; q < n && bar_of(list, q) == bar; ++q) {
      if (type_of(code_of(list, q)) == 1) {
        swap_pairs(list, q, anchor);
        anchor = q;
      }
    }
    p = anchor + 1;
  }
}

void write_signature_events(ConversionContext& ctx, ChunkWriter& w, SignatureList& list, int32_t timebase) {
  int n = pair_count(list);
  // A bar before the first cannot be placed before bar 1's events.
  for (int i = 0; i < n; ++i) {
    if (bar_of(list, i) < 1) {
      print_to(ctx.messages, msg::kSignatureBarBelowOne, bar_of(list, i));
      bar_of(list, i) = 1;
    }
  }
  sort_signatures(list);

  int64_t previous_bar = 1;
  int64_t numerator = 4;
  int exponent = 2;
  int64_t carried = 0;  // time of entries that wrote nothing
  for (int i = 0; i < n; ++i) {
    int16_t bar = bar_of(list, i);
    int16_t code = code_of(list, i);
    int64_t delta = carried + numerator * timebase * (bar - previous_bar) / (int64_t{1} << exponent);
    if (delta > 0x0FFFFFFF) {
      print_to(ctx.messages, msg::kSignatureTooFar, bar);
      continue;
    }
    previous_bar = bar;
    int type = type_of(code);
    if (type != 0 && type != 1) {
      carried = delta;
      continue;
    }
    carried = 0;
    reserve(ctx, w, 4 + 7);
    w.pos += write_vlq(w.here(), static_cast<int32_t>(delta));
    uint8_t* p = w.here();
    if (type == 0) {
      p[0] = 0xFF;
      p[1] = 0x59;
      p[2] = 0x02;
      p[3] = static_cast<uint8_t>(code / 2 - 7);
      p[4] = static_cast<uint8_t>(code & 1);
      w.pos += 5;
    } else {
      numerator = (code / 32) & 0xFF;
      exponent = code & 0x1F;
      p[0] = 0xFF;
      p[1] = 0x58;
      p[2] = 0x04;
      p[3] = static_cast<uint8_t>(numerator);
      p[4] = static_cast<uint8_t>(exponent);
      p[5] = 24;
      p[6] = 8;
      w.pos += 7;
    }
  }
}

}  // namespace kelvo::internal
