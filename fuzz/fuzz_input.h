// The framing of one fuzz input, shared by the fuzzer, the corpus writer
// and the replay of kept findings:
//   byte 0        the switch set (its low 7 bits: index into switch_sets,
//                 wrapping); bit 7 set: the set is given as typed options
//   bytes 1-2     length of the signature file (big-endian; 0: no file)
//   bytes 3-4     length of the MDD file (big-endian; 0: no file)
//   then the signature file's bytes, the MDD file's bytes, and the rest of
//   the input is the ZMD file.
// Lengths beyond the input are cut to what is there, so every byte string is
// a valid input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/kelvo.h"

namespace fuzz_input {

// Switch sets the input chooses from: every switch that changes the
// conversion, alone and in a few combinations, with small numbers where a
// large one would only make the run longer (-t is the fresh buffer size).
inline const std::vector<std::vector<std::string>>& switch_sets() {
  static const std::vector<std::vector<std::string>> sets = {
      {},
      {"-J"},
      {"-A"},
      {"-U"},
      {"-R"},
      {"-R3"},
      {"-I"},
      {"-I5"},
      {"-M"},
      {"-S"},
      {"-B4"},
      {"-L0"},
      {"-L3"},
      {"-L1", "-F0"},
      {"-F1"},
      {"-D100"},
      {"-X50"},
      {"-T1"},
      {"-T4"},
      {"-J", "-L3", "-D20"},
      {"-A", "-U", "-M"},
      {"-I", "-R", "-S", "-B2"},
      {"-L0", "-F0", "-X10"},
      {"-J", "-I3", "-F20"},
      {"-g", "other.sig"},
  };
  return sets;
}

// The name of the song and of its signature file as the converter forms it.
inline const char* kSongName = "song.zmd";
inline const char* kSignatureName = "song.sig";
inline const char* kOtherSignatureName = "other.sig";

// The most message bytes a conversion may write: 1 MiB of notes, the note
// that they were cut, and the error that ends the conversion.
inline constexpr size_t kMaxMessages = 1024 * 1024 + 4096;

struct Case {
  size_t switch_set = 0;
  bool typed = false;  // the switch set given as kelvo::Options
  kelvo::Bytes signature;  // empty: no signature file
  kelvo::Bytes mdd;        // empty: no MDD file
  kelvo::Bytes zmd;
};

inline Case parse(const uint8_t* data, size_t size) {
  Case c;
  auto byte = [&](size_t i) -> size_t { return i < size ? data[i] : 0; };
  c.switch_set = (byte(0) & 0x7F) % switch_sets().size();
  c.typed = (byte(0) & 0x80) != 0;
  size_t sig_length = byte(1) << 8 | byte(2);
  size_t mdd_length = byte(3) << 8 | byte(4);
  size_t p = size < 5 ? size : 5;
  auto take = [&](size_t n) {
    size_t k = n < size - p ? n : size - p;
    kelvo::Bytes out(data + p, data + p + k);
    p += k;
    return out;
  };
  c.signature = take(sig_length);
  c.mdd = take(mdd_length);
  c.zmd.assign(data + p, data + size);
  return c;
}

inline kelvo::Bytes frame(const Case& c) {
  kelvo::Bytes out = {static_cast<uint8_t>(c.switch_set | (c.typed ? 0x80 : 0)),
                      static_cast<uint8_t>(c.signature.size() >> 8), static_cast<uint8_t>(c.signature.size()),
                      static_cast<uint8_t>(c.mdd.size() >> 8), static_cast<uint8_t>(c.mdd.size())};
  out.insert(out.end(), c.signature.begin(), c.signature.end());
  out.insert(out.end(), c.mdd.begin(), c.mdd.end());
  out.insert(out.end(), c.zmd.begin(), c.zmd.end());
  return out;
}

inline std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  return s;
}

inline bool ends_with_mdd(const std::string& name) {
  return name.size() >= 4 && upper(name.substr(name.size() - 4)) == ".MDD";
}

// The request of a case. It refers to the case's bytes, which must outlive
// the conversion.
inline kelvo::Request request_of(const Case& c) {
  kelvo::Request r;
  r.zmd = c.zmd;
  r.name = kSongName;
  if (c.typed) {
    r.options = kelvo::parse_switches(switch_sets()[c.switch_set]).options;
  } else {
    r.switches = switch_sets()[c.switch_set];
  }
  r.read_file = [&c](const std::string& name) -> std::optional<kelvo::Bytes> {
    const std::string key = upper(name);
    if (!c.signature.empty() && (key == upper(kSignatureName) || key == upper(kOtherSignatureName)))
      return c.signature;
    if (!c.mdd.empty() && ends_with_mdd(name)) return c.mdd;
    return std::nullopt;
  };
  return r;
}

}  // namespace fuzz_input
