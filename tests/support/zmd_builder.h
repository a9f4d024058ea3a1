// Builds ZMD files for tests: header, common section, track table with its
// relative offsets, and the track streams. Header-only so that the example
// generator can use it too.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes be16(int v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
inline Bytes be32(int64_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}
inline Bytes text_bytes(const std::string& s, bool nul = true) {
  Bytes b(s.begin(), s.end());
  if (nul) b.push_back(0);
  return b;
}

// Joins byte lists: cat({0x90, 0x3C}, be16(480), ...).
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct ZmdTrackSpec {
  uint8_t channel_byte = 9;  // 9 = MIDI channel 1
  Bytes commands;            // the 0xFF end mark is appended unless raw
  bool raw = false;
};

class ZmdBuilder {
 public:
  ZmdBuilder& header_byte(uint8_t b) { header_ = b; return *this; }
  ZmdBuilder& version(uint8_t v) { version_ = v; return *this; }
  // Common-section commands, without the 0xFF that ends the section.
  ZmdBuilder& common(const Bytes& c) { common_.insert(common_.end(), c.begin(), c.end()); return *this; }
  // A track on channel byte `channel_byte` (0-7 FM, 8 ADPCM, 9-24 MIDI 1-16).
  ZmdBuilder& track(uint8_t channel_byte, const Bytes& commands) {
    tracks_.push_back({channel_byte, commands, false});
    return *this;
  }
  // A track whose bytes are used exactly as given (no end mark added).
  ZmdBuilder& raw_track(uint8_t channel_byte, const Bytes& bytes) {
    tracks_.push_back({channel_byte, bytes, true});
    return *this;
  }

  // Offset of the first command of track k (0-based) in the built file.
  int track_offset(size_t k) const { return layout().second[k]; }
  // Offset of the track table.
  int table_offset() const { return layout().first; }

  Bytes build() const {
    Bytes out;
    out.reserve(64 + common_.size());
    for (uint8_t b : {header_, uint8_t('Z'), uint8_t('m'), uint8_t('u'), uint8_t('S'), uint8_t('i'),
                      uint8_t('C'), version_})
      out.push_back(b);
    for (uint8_t b : common_) out.push_back(b);
    out.push_back(0xFF);
    auto [table, starts] = layout();
    while (static_cast<int>(out.size()) < table) out.push_back(0);
    Bytes n = be16(static_cast<int>(tracks_.size()));
    out.insert(out.end(), n.begin(), n.end());
    for (size_t k = 0; k < tracks_.size(); ++k) {
      int row = static_cast<int>(out.size());
      Bytes r = be32(starts[k] - (row + 4));
      out.insert(out.end(), r.begin(), r.end());
      out.push_back(0);
      out.push_back(tracks_[k].channel_byte);
    }
    for (const ZmdTrackSpec& t : tracks_) {
      out.insert(out.end(), t.commands.begin(), t.commands.end());
      if (!t.raw) out.push_back(0xFF);
    }
    return out;
  }

 private:
  std::pair<int, std::vector<int>> layout() const {
    int e = 8 + static_cast<int>(common_.size());  // offset of the section's 0xFF
    int table = (e % 2 == 0) ? e + 2 : e + 1;
    int p = table + 2 + 6 * static_cast<int>(tracks_.size());
    std::vector<int> starts;
    for (const ZmdTrackSpec& t : tracks_) {
      starts.push_back(p);
      p += static_cast<int>(t.commands.size()) + (t.raw ? 0 : 1);
    }
    return {table, starts};
  }

  uint8_t header_ = 0x10;
  uint8_t version_ = 0x20;
  Bytes common_;
  std::vector<ZmdTrackSpec> tracks_;
};

// Track command helpers (step and gate in clocks).
inline Bytes note(int n, int step, int gate) {
  return {static_cast<uint8_t>(n), static_cast<uint8_t>(step), static_cast<uint8_t>(gate)};
}
inline Bytes rest(int step) { return {0x80, static_cast<uint8_t>(step), 0}; }
inline Bytes long_note(int n, int step, int gate) {
  return cat({{0xFE, static_cast<uint8_t>(n)}, be16(step), be16(gate)});
}
