// Reading a Standard MIDI File back. Every read goes through one cursor
// that is bounded by its chunk; a fault stops the reading where it is and
// leaves `complete` false, as does a header that counts other tracks than
// the file holds.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "kelvo/kelvo.h"

namespace kelvo {

namespace {

struct Cursor {
  const std::uint8_t* p;
  const std::uint8_t* end;

  size_t left() const { return static_cast<size_t>(end - p); }
  bool byte(std::uint8_t& b) {
    if (p >= end) return false;
    b = *p++;
    return true;
  }
  // A variable-length quantity of at most four bytes.
  bool vlq(std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b;
      if (!byte(b)) return false;
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool skip(size_t n) {
    if (n > left()) return false;
    p += n;
    return true;
  }
};

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct TempoChange {
  std::uint64_t tick;
  std::uint32_t micros_per_quarter;
};

// Bytes after the status byte of a channel message.
int data_bytes(std::uint8_t status) {
  std::uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

bool read_meta(Cursor& c, std::uint64_t tick, TrackFacts& track, std::vector<TempoChange>& tempi) {
  std::uint8_t type;
  std::uint32_t n;
  if (!c.byte(type) || !c.vlq(n) || n > c.left()) return false;
  if (type == 0x03 && track.name.empty()) track.name.assign(c.p, c.p + n);
  if (type == 0x51 && n == 3) {
    std::uint32_t t = (std::uint32_t{c.p[0]} << 16) | (std::uint32_t{c.p[1]} << 8) | c.p[2];
    tempi.push_back({tick, t});
  }
  c.p += n;
  return true;
}

// The events of one chunk; false when they do not end with End of Track
// inside it.
bool read_track(Cursor c, TrackFacts& track, std::vector<TempoChange>& tempi) {
  std::uint64_t tick = 0;
  std::uint8_t status = 0;  // running status; 0 = none
  while (c.left() > 0) {
    std::uint32_t delta;
    std::uint8_t b;
    if (!c.vlq(delta) || !c.byte(b)) return false;
    tick += delta;
    track.end_ticks = tick;
    if (b == 0xFF) {
      status = 0;
      if (c.left() >= 2 && c.p[0] == 0x2F && c.p[1] == 0x00) return true;
      if (!read_meta(c, tick, track, tempi)) return false;
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      status = 0;
      std::uint32_t n;
      if (!c.vlq(n) || !c.skip(n)) return false;
      continue;
    }
    if (b & 0x80) {
      if (b > 0xEF) return false;  // system messages do not stand in files
      status = b;
    } else {
      if (status == 0) return false;
      --c.p;  // the byte is the first data byte
    }
    const std::uint8_t* data = c.p;
    if (!c.skip(static_cast<size_t>(data_bytes(status)))) return false;
    track.channels = static_cast<std::uint16_t>(track.channels | (1u << (status & 0x0F)));
    if ((status & 0xF0) == 0x90 && data[1] != 0) ++track.notes;
  }
  return false;
}

double seconds_of(std::uint64_t ticks, std::uint16_t division, std::vector<TempoChange>& tempi) {
  if (division & 0x8000) {
    int frames = -static_cast<std::int8_t>(division >> 8);
    int per_frame = division & 0xFF;
    if (frames <= 0 || per_frame == 0) return 0;
    return static_cast<double>(ticks) / (frames * per_frame);
  }
  if (division == 0) return 0;
  // Tempo events of all tracks in time order; at one tick the later track's
  // change is the one that holds.
  std::stable_sort(tempi.begin(), tempi.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  double micros = 0;
  std::uint64_t at = 0;
  std::uint32_t tempo = 500000;
  for (const TempoChange& t : tempi) {
    if (t.tick >= ticks) break;
    micros += static_cast<double>(t.tick - at) * tempo / division;
    at = t.tick;
    tempo = t.micros_per_quarter;
  }
  micros += static_cast<double>(ticks - at) * tempo / division;
  return micros / 1e6;
}

}  // namespace

SongFacts describe(std::span<const std::uint8_t> midi) {
  SongFacts facts;
  Cursor c{midi.data(), midi.data() + midi.size()};
  if (c.left() < 14 || be32(c.p) != 0x4D546864) return facts;  // "MThd"
  std::uint32_t header_length = be32(c.p + 4);
  if (header_length < 6 || header_length > c.left() - 8) return facts;
  const size_t track_count = static_cast<size_t>((c.p[10] << 8) | c.p[11]);
  facts.division = static_cast<std::uint16_t>((c.p[12] << 8) | c.p[13]);
  c.p += 8 + header_length;

  std::vector<TempoChange> tempi;
  bool whole = true;
  while (whole && c.left() > 0) {
    if (c.left() < 8) {
      whole = false;
      break;
    }
    std::uint32_t type = be32(c.p);
    std::uint32_t length = be32(c.p + 4);
    c.p += 8;
    if (length > c.left()) {
      whole = false;
      length = static_cast<std::uint32_t>(c.left());
    }
    Cursor chunk{c.p, c.p + length};
    c.p += length;
    if (type != 0x4D54726B) continue;  // "MTrk"
    TrackFacts& track = facts.tracks.emplace_back();
    if (!read_track(chunk, track, tempi)) whole = false;
    facts.length_ticks = std::max(facts.length_ticks, track.end_ticks);
  }
  if (!facts.tracks.empty()) facts.title = facts.tracks[0].name;
  facts.length_seconds = seconds_of(facts.length_ticks, facts.division, tempi);
  facts.complete = whole && facts.tracks.size() == track_count;
  return facts;
}

}  // namespace kelvo
