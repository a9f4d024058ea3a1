// libFuzzer target: one conversion through the public API per input, with
// the switch set, signature file and MDD file the input carries (see
// fuzz_input.h), so that every reader of the converter is reached. Besides
// the sanitizers' findings, a result that breaks the API's promises stops
// the run: a MIDI file from a refused conversion, or messages past their
// bound. A case with typed options is converted through the switch strings
// too, and the two must agree byte for byte.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "kelvo/kelvo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Case c = fuzz_input::parse(data, size);
  kelvo::Result r = kelvo::convert(fuzz_input::request_of(c));
  if (r.status != 0 && !r.midi.empty()) __builtin_trap();
  if (r.messages.size() > fuzz_input::kMaxMessages) __builtin_trap();
  if (c.typed) {
    fuzz_input::Case as_switches = c;
    as_switches.typed = false;
    kelvo::Result s = kelvo::convert(fuzz_input::request_of(as_switches));
    if (s.status != r.status || s.midi != r.midi || s.messages != r.messages || s.records != r.records) __builtin_trap();
  }
  return 0;
}
