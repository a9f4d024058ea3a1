// Every text goes into the report in UTF-8: the messages from their style's
// encoding, the songs' texts from code page 932 unless they are UTF-8
// already, and file names as they are when they read as UTF-8, else from
// code page 932 (the names of the songs' home system).
#include "program/batch_report.h"

#include <cstdint>
#include <cstdio>

#include "base/cp932_utf8.h"
#include "base/file_names.h"
#include "program/batch_text.h"

namespace kelvo::internal {

namespace {

std::string name_utf8(const std::string& name) {
  bool ascii = true;
  // The cast matters where char is signed: a byte such as 0x83 would be negative there and pass
  // for ASCII.
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || is_multibyte_utf8(name.c_str())) return name;
  return cp932_to_utf8(name);
}

std::string messages_utf8(const std::string& text, const ReportSettings& s) {
  return s.style.encoding == TextEncoding::kUtf8 ? text : cp932_to_utf8(text);
}

// The result goes bare into JSON, so the format must give a plain number: 12.3456 with "%.3f"
// gives 12.346. Text beyond 63 characters is cut.
std::string number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct TrackCounts {
  int converted = 0;
  int skipped = 0;
};

TrackCounts count_tracks(const SongRecord& r) {
  TrackCounts c;
  // The conditional yields the counter itself, not a copy, so the increment lands in c. The two
  // counts add up to the number of tracks.
  for (const kelvo::TrackSource& t : r.tracks) ++(t.converted ? c.converted : c.skipped);
  return c;
}

size_t utf8_length(const std::string& text, size_t i);

bool is_utf8(const std::string& text) {
  // The step n is the length just measured; returning on 0 also keeps the loop from standing
  // still. Empty text counts as UTF-8.
  for (size_t i = 0, n = 0; i < text.size(); i += n) {
    n = utf8_length(text, i);
    if (n == 0) return false;
  }
  return true;
}

std::string base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes form 24 bits, written as four digits of six bits; bytes past the end count as zero
  // bits and their digits become "=". The single byte 0x83 gives 32, 32 and 48 from the top...
  // that is, its bits 100000 and 110000 give "gw==".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

// The flat fields of a record, in the CSV's column order. A source name
// that is not UTF-8 is read for `source` (from code page 932, or with
// U+FFFD), and its bytes are kept in `source_bytes` so that two names
// never become one.
std::vector<std::pair<const char*, std::string>> fields(const SongRecord& r) {
  TrackCounts tracks = count_tracks(r);
  // csv_report takes its header and its rows from this one list, so a field added here gets both.
  // A numeric field must also be named in is_number_field, or JSON will quote it.
  return {
      {"source", name_utf8(r.source)},
      {"destination", name_utf8(r.destination)},
      {"result", result_word(r.result())},
      {"status", std::to_string(r.status)},
      {"warnings", std::to_string(r.warnings)},
      {"first_message", r.first_message},
      {"title", r.title},
      {"tracks_converted", std::to_string(tracks.converted)},
      {"tracks_skipped", std::to_string(tracks.skipped)},
      {"length_seconds", number(r.length_seconds, "%.3f")},
      {"midi_bytes", std::to_string(r.midi_bytes)},
      {"seconds", number(r.seconds, "%.4f")},
      {"source_bytes", is_utf8(r.source) ? "" : base64(r.source)},
  };
}

// Fields that hold numbers are written bare in JSON.
bool is_number_field(const char* name) {
  // A std::string makes the comparisons below compare characters, not pointers.
  std::string n = name;
  return n == "status" || n == "warnings" || n == "tracks_converted" || n == "tracks_skipped" ||
         n == "length_seconds" || n == "midi_bytes" || n == "seconds";
}

std::string json_tracks(const SongRecord& r) {
  std::string out = "[";
  for (size_t k = 0; k < r.tracks.size(); ++k) {
    const kelvo::TrackSource& t = r.tracks[k];
    // ZMD track k is MIDI chunk k + 1.
    const kelvo::TrackFacts* midi = k + 1 < r.facts.tracks.size() ? &r.facts.tracks[k + 1] : nullptr;
    out += k ? ",\n      " : "\n      ";
    out += "{\"kind\": " + json_string(track_kind_name(t.kind)) + ", \"channel\": " + std::to_string(t.channel) +
           ", \"converted\": " + (t.converted ? "true" : "false");
    // Without a described chunk (a failed song, or a run that does not describe) the name, notes
    // and channels are left out, not written as empty values.
    if (midi) {
      out += ", \"name\": " + json_string(t.name) + ", \"notes\": " + std::to_string(t.notes) +
             ", \"midi_channels\": [";
      bool first = true;
      for (int c = 0; c < 16; ++c) {
        // Bit c of the mask stands for channel c + 1: a mask of 0x0201 has bits 0 and 9 set and is
        // written as 1, 10.
        if (!(midi->channels & (1u << c))) continue;
        out += first ? "" : ", ";
        out += std::to_string(c + 1);
        first = false;
      }
      out += "]";
    }
    out += "}";
  }
  return out + (r.tracks.empty() ? "]" : "\n    ]");
}

std::string json_side_files(const SongRecord& r) {
  std::string out = "[";
  for (size_t k = 0; k < r.side_files.size(); ++k) {
    const SideFile& f = r.side_files[k];
    out += k ? ", " : "";
    out += "{\"path\": " + json_string(name_utf8(f.path)) + ", \"kind\": " +
           json_string(f.mdd ? "MDD" : "signature") + ", \"found\": " + (f.found ? "true" : "false") + "}";
  }
  return out + "]";
}

// The length of the UTF-8 character at text[i], or 0 when the bytes there
// are none (a stray or missing continuation byte, an overlong form, a
// surrogate, beyond U+10FFFF).
size_t utf8_length(const std::string& text, size_t i) {
  // Past the end this gives 0, which is no continuation byte, so a character cut off by the end of
  // the text fails the loop below without a bounds check of its own.
  auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
  unsigned char b = at(0);
  size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  for (size_t k = 1; k < n; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
  }
  // The second byte settles what the lead byte leaves open: E0 9F BF would be U+07FF, which fits
  // in two bytes, and ED A0 80 would be the surrogate U+D800. Likewise F4 90 80 80 would be
  // U+110000.
  if (n == 3 && ((b == 0xE0 && at(1) < 0xA0) || (b == 0xED && at(1) >= 0xA0))) return 0;
  if (n == 4 && ((b == 0xF0 && at(1) < 0x90) || (b == 0xF4 && at(1) >= 0x90))) return 0;
  return n;
}

}  // namespace

std::string clean_utf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_length(text, i);
    // A bad sequence is passed over one byte at a time, so a good character after it survives: E3
    // 81 41 becomes two U+FFFD and then "A".
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

ReportFormat report_format(const std::string& name) {
  // The size test keeps the pointer from starting before the name. Letter case does not matter, so
  // songs.CSV is CSV; other names, "-" among them, give JSON.
  bool csv = name.size() >= 4 && fold_ascii_case(name.c_str() + name.size() - 4) == ".csv";
  return csv ? ReportFormat::kCsv : ReportFormat::kJson;
}

// These words are fixed, unlike those of result_text, which info_text puts into the message
// language; readers of a report can compare them whatever the style.
const char* result_word(SongResult result) {
  switch (result) {
    case SongResult::kConverted:
      return "converted";
    case SongResult::kWarnings:
      return "warnings";
    case SongResult::kFailed:
      return "failed";
    case SongResult::kCancelled:
      return "cancelled";
  }
  return "";
}

std::string csv_field(const std::string& text) {
  // Only a comma, a quote or a line break calls for quoting; inside the quotes each quote is
  // doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  // Cleaning first leaves valid UTF-8, in which the bytes of a multibyte character are all 0x80 or
  // above. They match no case here and pass through unescaped.
  for (char c : clean_utf8(text)) {
    unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", b);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string csv_report(const std::vector<const SongRecord*>& songs, const ReportSettings&) {
  std::string out;
  // An empty record serves only for its field names; its values are not written.
  SongRecord header;
  bool first = true;
  for (const auto& [name, value] : fields(header)) {
    out += first ? "" : ",";
    out += name;
    first = false;
  }
  out += "\r\n";
  for (const SongRecord* r : songs) {
    first = true;
    for (const auto& [name, value] : fields(*r)) {
      out += first ? "" : ",";
      out += csv_field(clean_utf8(value));
      first = false;
    }
    out += "\r\n";
  }
  return out;
}

BatchTotals add_up(const std::vector<const SongRecord*>& songs, size_t found, double seconds) {
  BatchTotals t;
  t.found = static_cast<int>(found);
  t.seconds = seconds;
  // A cancelled song has status 13 and so counts as failed. Warnings counts converted songs that
  // have some, not the warnings themselves: statuses 0, 0 and 13, with two warnings on the second,
  // give converted 2, warnings 1, failed 1. The found count is the caller's and is not checked
  // against these.
  for (const SongRecord* r : songs) {
    if (r->status != 0) {
      ++t.failed;
      continue;
    }
    ++t.converted;
    if (r->warnings > 0) ++t.warnings;
    t.midi_bytes += static_cast<long long>(r->midi_bytes);
  }
  return t;
}

static std::string json_totals(const BatchTotals& t) {
  return "{\"found\": " + std::to_string(t.found) + ", \"converted\": " + std::to_string(t.converted) +
         ", \"warnings\": " + std::to_string(t.warnings) + ", \"failed\": " + std::to_string(t.failed) +
         ", \"midi_bytes\": " + std::to_string(t.midi_bytes) + ", \"seconds\": " + number(t.seconds, "%.4f") + "}";
}

std::string json_report(const std::vector<const SongRecord*>& songs, const ReportSettings& s,
                        const BatchTotals& totals) {
  std::string out = "{\"songs\": [";
  for (size_t k = 0; k < songs.size(); ++k) {
    const SongRecord& r = *songs[k];
    out += k ? ",\n  {" : "\n  {";
    for (const auto& [name, value] : fields(r)) {
      // JSON can leave the key out when the source name is UTF-8; the CSV keeps the empty column
      // so that its rows line up.
      if (std::string(name) == "source_bytes" && value.empty()) continue;
      // Each field may end with a comma because tracks, side_files and messages follow for every
      // song; messages comes last and has none.
      out += "\n    " + json_string(name) + ": " + (is_number_field(name) ? value : json_string(value)) + ",";
    }
    out += "\n    \"tracks\": " + json_tracks(r) + ",";
    out += "\n    \"side_files\": " + json_side_files(r) + ",";
    // The messages are still in the style's encoding, unlike first_message, which the record
    // already holds in UTF-8.
    out += "\n    \"messages\": " + json_string(messages_utf8(r.messages, s)) + "\n  }";
  }
  out += songs.empty() ? "]," : "\n],";
  return out + "\n\"totals\": " + json_totals(totals) + "}\n";
}

}  // namespace kelvo::internal
