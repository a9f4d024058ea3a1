// Reads reports back for tests: JSON into a tree of values, CSV (RFC 4180)
// into rows of fields. Both stop at the first fault and say so.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace report_reader {

// Parses report text into values that tests can look up. The JSON parser is a recursive descent
// over one shared position: each step moves it past what it accepted, and a false result passes
// straight up through the callers, leaving the tree partly filled. The CSV reader is a separate
// single pass that collects a field, then a row, then the list of rows.
struct Json {
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject } type = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // A missing key gives a shared null value instead of adding an entry, so lookups can be chained
  // through absent objects. A missing field and an explicit null therefore look the same to the
  // caller.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
  }
};

class JsonParser {
 public:
  // Only a reference is kept, so the text must outlive the parser.
  explicit JsonParser(const std::string& s) : s_(s) {}

  // False when the text is not one JSON value (surrounded by white space).
  bool parse(Json& out) {
    if (!value(out)) return false;
    space();
    // Anything but white space after the value makes the parse fail.
    return i_ == s_.size();
  }

 private:
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // The position moves only on a match, so the caller can try one word after another from the same
  // place.
  bool literal(const char* word) {
    std::string w = word;
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  // Code points from 800H up take three bytes: 3042H becomes E3 81 82.
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool string(std::string& out) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    ++i_;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;  // raw control characters are not allowed
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) return false;
          // Cutting out four characters keeps the conversion from running into hex digits that
          // follow the escape.
          put_utf8(out, static_cast<unsigned>(std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16)));
          i_ += 4;
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool value(Json& out) {
    space();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') {
      out.type = Json::kObject;
      ++i_;
      space();
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      while (true) {
        space();
        std::string key;
        if (!string(key)) return false;
        space();
        if (i_ >= s_.size() || s_[i_++] != ':') return false;
        // The member is created first and filled in place, so nested values are never copied.
        if (!value(out.fields[key])) return false;
        space();
        if (i_ >= s_.size()) return false;
        // After a comma the loop demands another key, so a trailing comma before the brace is
        // rejected.
        if (s_[i_] == ',') { ++i_; continue; }
        if (s_[i_] == '}') return ++i_, true;
        return false;
      }
    }
    if (c == '[') {
      out.type = Json::kArray;
      ++i_;
      space();
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      while (true) {
        // The new item is parsed in place. Its reference stays valid because nested arrays grow
        // their own lists, not this one.
        if (!value(out.items.emplace_back())) return false;
        space();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == ',') { ++i_; continue; }
        if (s_[i_] == ']') return ++i_, true;
        return false;
      }
    }
    if (c == '"') {
      out.type = Json::kString;
      return string(out.text);
    }
    if (literal("true")) { out.type = Json::kBool; out.boolean = true; return true; }
    if (literal("false")) { out.type = Json::kBool; return true; }
    // The type is left at its default, which is already null.
    if (literal("null")) return true;
    const char* start = s_.c_str() + i_;
    char* end = nullptr;
    out.number = std::strtod(start, &end);
    // No characters used means no number starts here, which also rejects a stray character such as
    // a closing bracket after a comma.
    if (end == start) return false;
    out.type = Json::kNumber;
    i_ += static_cast<size_t>(end - start);
    return true;
  }

  const std::string& s_;
  size_t i_ = 0;
};

// Rows of an RFC 4180 text: fields split at commas, quoted fields with
// doubled quotes, records ended by CRLF. `ok` is false on a fault.
inline std::vector<std::vector<std::string>> read_csv(const std::string& s, bool& ok) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  ok = true;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      ++i;
      while (true) {
        if (i >= s.size()) { ok = false; return rows; }
        if (s[i] == '"') {
          // The doubled quote has to be tested before the closing one: "a""b" in the text yields
          // a"b, where the other order would end the field after a.
          if (i + 1 < s.size() && s[i + 1] == '"') { field += '"'; i += 2; continue; }
          ++i;
          break;
        }
        field += s[i++];
      }
    }
    // A comma always closes a field, even an empty one, so a,,b gives three fields with the middle
    // one empty.
    if (i < s.size() && s[i] == ',') {
      row.push_back(field);
      field.clear();
      ++i;
    } else if (s.compare(i, 2, "\r\n") == 0) {
      row.push_back(field);
      field.clear();
      // A record is stored only at its CRLF, so after a fault the caller gets just the rows
      // completed before it.
      rows.push_back(row);
      row.clear();
      i += 2;
    } else if (i < s.size()) {
      // Outside quotes a CR or LF that is not part of a CRLF pair is a fault; inside quotes the
      // loop above takes both as data.
      if (s[i] == '"' || s[i] == '\r' || s[i] == '\n') { ok = false; return rows; }
      field += s[i++];
    }
  }
  if (!row.empty() || !field.empty()) ok = false;  // the last record had no CRLF
  return rows;
}

}  // namespace report_reader
