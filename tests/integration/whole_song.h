// Helpers for whole-song tests: track commands by name, a conversion that
// cleans up after itself, a strict check of a written MIDI file, and event
// lookups in the readable lines of midi_reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convert_helper.h"
#include "midi_reader.h"
#include "zmd_builder.h"

namespace whole_song {

inline Bytes volume(int v) { return {0xB6, static_cast<uint8_t>(127 - v)}; }
inline Bytes tempo(int bpm) { return cat({{0x91}, be16(bpm)}); }
inline Bytes send_to(int track) { return {0xAF, static_cast<uint8_t>(track)}; }
inline Bytes wait_here() { return {0x83}; }
inline Bytes mark_at() { return {0xC0, 12}; }  // "[@]"
inline Bytes loop_start() { return {0xC0, 9}; }
inline Bytes loop_end() { return {0xC0, 10}; }

// `count` copies of one note.
inline Bytes notes(int count, int n, int step, int gate) {
  Bytes b;
  for (int i = 0; i < count; ++i) {
    Bytes one = note(n, step, gate);
    b.insert(b.end(), one.begin(), one.end());
  }
  return b;
}

// A message text (a printf format) with its arguments.
template <typename... Args>
std::string format_text(const char* format, Args... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

inline ConvertResult convert(const Bytes& zmd, const std::vector<std::string>& switches = {},
                             const std::vector<std::pair<std::string, std::string>>& files = {}) {
  return convert_zmd(zmd, switches, files);
}

// The MTrk chunks of a file (without their headers), or none when the file
// does not consist of whole chunks.
inline std::vector<Bytes> chunks_of(const Bytes& smf) {
  std::vector<Bytes> out;
  size_t p = 14;
  while (p + 8 <= smf.size()) {
    size_t len = midi_reader::be32(smf.data() + p + 4);
    if (len > smf.size() - p - 8) return {};
    out.emplace_back(smf.begin() + static_cast<long>(p), smf.begin() + static_cast<long>(p + 8 + len));
    p += 8 + len;
  }
  return out;
}

namespace detail {

inline bool vlq(const Bytes& c, size_t& p, size_t end, uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    uint8_t b = c[p++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// What is wrong with one chunk (header included), or "".
inline std::string chunk_problem(const Bytes& c) {
  if (c.size() < 8 || std::string(c.begin(), c.begin() + 4) != "MTrk") return "no MTrk header";
  size_t end = c.size();
  size_t p = 8;
  uint8_t status = 0;
  while (p < end) {
    uint32_t delta;
    if (!vlq(c, p, end, delta)) return "bad delta at " + std::to_string(p);
    if (p >= end) return "event missing at " + std::to_string(p);
    uint8_t b = c[p];
    if (b == 0xFF) {
      if (p + 2 > end) return "short meta event";
      uint8_t type = c[p + 1];
      p += 2;
      uint32_t n;
      if (type & 0x80) return "bad meta type";
      if (!vlq(c, p, end, n) || n > end - p) return "meta event past the chunk";
      p += n;
      status = 0;
      if (type == 0x2F) return p == end ? "" : "End of Track before the chunk's end";
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      ++p;
      uint32_t n;
      if (!vlq(c, p, end, n) || n > end - p) return "exclusive past the chunk";
      p += n;
      status = 0;
      continue;
    }
    if (b & 0x80) {
      if (b >= 0xF0) return "system status in a track";
      status = b;
      ++p;
    }
    if (!status) return "data without status at " + std::to_string(p);
    size_t n = (status & 0xE0) == 0xC0 ? 1 : 2;
    if (n > end - p) return "channel event past the chunk";
    for (size_t i = 0; i < n; ++i)
      if (c[p + i] & 0x80) return "status where data belongs at " + std::to_string(p + i);
    p += n;
  }
  return "no End of Track";
}

}  // namespace detail

// What is wrong with a Standard MIDI File of format 1, or "" when nothing
// is: the header, the chunk count, every chunk walked event by event within
// its length and ended by End of Track, and the readable lines free of "!".
inline std::string smf_problem(const Bytes& smf) {
  static const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  if (smf.size() < 14 || !std::equal(head, head + 10, smf.begin())) return "bad MThd";
  size_t tracks = (smf[10] << 8) | smf[11];
  std::vector<Bytes> chunks = chunks_of(smf);
  size_t used = 14;
  for (const Bytes& c : chunks) used += c.size();
  if (used != smf.size()) return "chunks do not fill the file";
  if (chunks.size() != tracks) return "chunk count differs from the header";
  for (size_t k = 0; k < chunks.size(); ++k) {
    std::string why = detail::chunk_problem(chunks[k]);
    if (!why.empty()) return "chunk " + std::to_string(k) + ": " + why;
    for (const std::string& line : midi_reader::chunk_events(chunks[k].data()))
      if (line.find('!') != std::string::npos) return "chunk " + std::to_string(k) + ": " + line;
  }
  return "";
}

// Times of the lines that read "<time> <what>", e.g. what = "On 72 127".
inline std::vector<int> times_of(const std::vector<std::string>& events, const std::string& what) {
  std::vector<int> out;
  for (const std::string& e : events) {
    size_t sp = e.find(' ');
    if (sp != std::string::npos && e.compare(sp + 1, std::string::npos, what) == 0)
      out.push_back(std::stoi(e.substr(0, sp)));
  }
  return out;
}

// The time of the last line (End of Track in a whole chunk).
inline int end_time(const std::vector<std::string>& events) {
  return events.empty() ? -1 : std::stoi(events.back().substr(0, events.back().find(' ')));
}

}  // namespace whole_song
