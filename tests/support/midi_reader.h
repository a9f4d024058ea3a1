// Reads MIDI data back for tests: a chunk or a whole file as readable event
// lines with absolute times, e.g. "0 On 60 100", "40 Off 60", "0 CC 7 100",
// "96 Bend 683", "0 Meta 51 07A120", "0 SysEx 41 10 42 12 F7", "48 End".
// A channel other than 0 is appended as " ch3".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace midi_reader {

// Turns MIDI bytes into text lines that a test can compare, one list per chunk. The whole-file
// reader steps from chunk to chunk by the length fields and hands each to the chunk decoder, which
// moves one pointer forward while keeping the summed time and the last channel status. A fault it
// detects becomes a line starting with "!" and ends that chunk's list, with the earlier lines
// kept.
inline std::string hex(const uint8_t* p, size_t n, const char* sep = " ") {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    if (i) s += sep;
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

inline uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Each byte adds seven bits, high ones first, and a clear top bit ends the number: 83 60 gives 3 *
// 128 + 96 = 480. False means the data ran out or five bytes held no end; p has moved past the
// bytes read either way.
inline bool read_vlq(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
  v = 0;
  for (int i = 0; i < 5; ++i) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Events of one chunk that starts with "MTrk" and its length field.
inline std::vector<std::string> chunk_events(const uint8_t* chunk) {
  std::vector<std::string> out;
  uint32_t len = be32(chunk + 4);
  const uint8_t* p = chunk + 8;
  const uint8_t* end = p + len;
  uint32_t t = 0;
  uint8_t status = 0;
  char line[64];
  while (p < end) {
    uint32_t d;
    if (!read_vlq(p, end, d)) { out.push_back("! bad delta"); break; }
    t += d;
    if (p >= end) { out.push_back("! truncated"); break; }
    std::string prefix = std::to_string(t);
    prefix += ' ';
    uint8_t b = *p;
    if (b == 0xFF) {
      ++p;
      uint8_t type = *p++;
      uint32_t n;
      read_vlq(p, end, n);
      std::string s = prefix;
      if (type == 0x2F) {
        s += "End";
      } else {
        s += "Meta ";
        s += hex(&type, 1);
        if (n) {
          s += ' ';
          s += hex(p, n, "");
        }
      }
      out.push_back(s);
      p += n;
      // Running status does not survive a meta or SysEx event, so a data byte straight after one
      // is reported as lacking a status.
      status = 0;
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      ++p;
      uint32_t n;
      read_vlq(p, end, n);
      std::string s = prefix;
      s += b == 0xF0 ? "SysEx" : "SysEx7";
      if (n) {
        s += ' ';
        s += hex(p, n);
      }
      out.push_back(s);
      p += n;
      status = 0;
      continue;
    }
    // A byte below 80H stays unread here, since it is already the first data byte of an event that
    // reuses the previous status.
    if (b & 0x80) { status = b; ++p; }
    if (!(status & 0x80)) {
      out.push_back(prefix.append("! data without status ").append(hex(&b, 1)));
      break;
    }
    int ch = status & 0x0F;
    std::string chs;
    if (ch) chs.append(" ch").append(std::to_string(ch));
    switch (status & 0xF0) {
      case 0x90:
        if (p[1] == 0) std::snprintf(line, sizeof line, "Off %d", p[0]);
        else std::snprintf(line, sizeof line, "On %d %d", p[0], p[1]);
        p += 2; break;
      case 0x80: std::snprintf(line, sizeof line, "Off8 %d %d", p[0], p[1]); p += 2; break;
      case 0xA0: std::snprintf(line, sizeof line, "PolyPress %d %d", p[0], p[1]); p += 2; break;
      case 0xB0: std::snprintf(line, sizeof line, "CC %d %d", p[0], p[1]); p += 2; break;
      case 0xC0: std::snprintf(line, sizeof line, "Prog %d", p[0]); p += 1; break;
      case 0xD0: std::snprintf(line, sizeof line, "Press %d", p[0]); p += 1; break;
      // Low seven bits come first, and 8192 is the centre: 00 40 gives 64 * 128 - 8192 = 0.
      case 0xE0: std::snprintf(line, sizeof line, "Bend %d", (p[0] | (p[1] << 7)) - 8192); p += 2; break;
      default: std::snprintf(line, sizeof line, "! status %02X", status); p = end; break;
    }
    out.push_back(prefix.append(line).append(chs));
  }
  return out;
}

// The chunks of a whole Standard MIDI File (after the 14-byte header).
inline std::vector<std::vector<std::string>> file_events(const std::vector<uint8_t>& smf) {
  std::vector<std::vector<std::string>> out;
  size_t p = 14;
  while (p + 8 <= smf.size()) {
    out.push_back(chunk_events(smf.data() + p));
    // The length excludes the 8-byte chunk header: 10 data bytes at offset 14 put the next chunk
    // at 32.
    p += 8 + be32(smf.data() + p + 4);
  }
  return out;
}

}  // namespace midi_reader
