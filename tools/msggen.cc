// Build-time helper: reads the message file twice, as written (UTF-8) and
// after its conversion to code page 932, and writes one table entry per
// message with every text byte as a hexadecimal escape, so that no compiler
// ever has to read Shift_JIS source text (whose second bytes may look like a
// backslash or a quote).
//
// Input entries:   MSG(name, "Japanese", "English")   TEXT(name, "text")
//                  MSG_EN_ARGS(name, "Japanese", "English")
//                  PROGRESS(name, "Japanese", "English")
// Output entries:  MSG(name, "Japanese CP932", "Japanese UTF-8", "English")
//                  MSG_EN_ARGS and PROGRESS(name, the same three)
//                  TEXT(name, "text CP932")
// Entries may span lines; adjacent literals are joined; // comments are
// skipped. The English text must be ASCII, so that it is the same in both
// encodings.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string kind;  // "MSG", "MSG_EN_ARGS", "PROGRESS" or "TEXT"
  std::string name;
  std::vector<std::string> texts;  // raw bytes, escapes resolved
  int line = 0;
};

bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

struct Reader {
  const std::string& all;
  const char* file;
  bool cp932;  // double-byte characters: second bytes may be '"' or '\\'
  size_t i = 0;
  int line = 1;

  [[noreturn]] void fail(const char* what) const {
    std::fprintf(stderr, "msggen: %s:%d: %s\n", file, line, what);
    std::exit(1);
  }

  void skip_space() {
    while (i < all.size()) {
      char c = all[i];
      if (c == '\n') {
        ++line;
        ++i;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '/' && i + 1 < all.size() && all[i + 1] == '/') {
        // A comment line: no code page 932 second byte is a line feed.
        while (i < all.size() && all[i] != '\n') ++i;
      } else {
        return;
      }
    }
  }

  std::string identifier() {
    std::string out;
    while (i < all.size() && (std::isalnum(static_cast<unsigned char>(all[i])) || all[i] == '_')) out += all[i++];
    if (out.empty()) fail("name expected");
    return out;
  }

  void expect(char c) {
    skip_space();
    if (i >= all.size() || all[i] != c) {
      char what[32];
      std::snprintf(what, sizeof what, "'%c' expected", c);
      fail(what);
    }
    ++i;
  }

  // One literal, the opening quote already read.
  std::string literal() {
    std::string out;
    while (true) {
      if (i >= all.size() || all[i] == '\n') fail("unterminated text");
      unsigned char b = static_cast<unsigned char>(all[i]);
      if (b == '"') {
        ++i;
        return out;
      }
      // A double-byte character is taken whole, its second byte unread.
      if (cp932 && is_lead(b) && i + 1 < all.size()) {
        out += all.substr(i, 2);
        i += 2;
        continue;
      }
      if (b == '\\') {
        if (i + 1 >= all.size()) fail("escape at end of file");
        switch (all[i + 1]) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          default: fail("unknown escape");
        }
        i += 2;
        continue;
      }
      out += static_cast<char>(b);
      ++i;
    }
  }

  // One argument: adjacent literals, joined.
  std::string text() {
    skip_space();
    if (i >= all.size() || all[i] != '"') fail("text expected");
    std::string out;
    while (i < all.size() && all[i] == '"') {
      ++i;
      out += literal();
      skip_space();
    }
    return out;
  }

  std::vector<Entry> entries() {
    std::vector<Entry> out;
    while (true) {
      skip_space();
      if (i >= all.size()) return out;
      Entry e;
      e.line = line;
      e.kind = identifier();
      size_t wanted = e.kind == "MSG" || e.kind == "MSG_EN_ARGS" || e.kind == "PROGRESS" ? 2
                      : e.kind == "TEXT"                                                 ? 1
                                                                                         : 0;
      if (wanted == 0) fail("MSG, MSG_EN_ARGS, PROGRESS or TEXT expected");
      expect('(');
      skip_space();
      e.name = identifier();
      for (size_t k = 0; k < wanted; ++k) {
        expect(',');
        e.texts.push_back(text());
      }
      expect(')');
      out.push_back(e);
    }
  }
};

std::string read_file(const char* name) {
  FILE* in = std::fopen(name, "rb");
  if (!in) {
    std::perror(name);
    std::exit(1);
  }
  std::string all;
  int c;
  while ((c = std::fgetc(in)) != EOF) all += static_cast<char>(c);
  std::fclose(in);
  return all;
}

std::string escaped(const std::string& bytes) {
  std::string out = "\"";
  char hex[8];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: msggen messages.def messages.cp932 output\n");
    return 1;
  }
  std::string utf8_all = read_file(argv[1]);
  std::string cp932_all = read_file(argv[2]);
  std::vector<Entry> utf8 = Reader{utf8_all, argv[1], false}.entries();
  std::vector<Entry> cp932 = Reader{cp932_all, argv[2], true}.entries();
  if (utf8.size() != cp932.size()) {
    std::fprintf(stderr, "msggen: the converted file holds another number of entries\n");
    return 1;
  }

  std::string out = "// Generated by msggen from messages.def; do not edit.\n";
  for (size_t k = 0; k < utf8.size(); ++k) {
    const Entry& u = utf8[k];
    const Entry& c = cp932[k];
    if (u.name != c.name || u.kind != c.kind) {
      std::fprintf(stderr, "msggen: line %d: the converted entry differs\n", u.line);
      return 1;
    }
    if (u.kind == "TEXT") {
      out += "TEXT(" + u.name + ", " + escaped(c.texts[0]) + ")\n";
      continue;
    }
    for (unsigned char b : u.texts[1]) {
      if (b >= 0x80) {
        std::fprintf(stderr, "msggen: line %d: the English text of %s is not ASCII\n", u.line, u.name.c_str());
        return 1;
      }
    }
    out += u.kind + "(" + u.name + ", " + escaped(c.texts[0]) + ", " + escaped(u.texts[0]) + ", " +
           escaped(u.texts[1]) + ")\n";
  }
  FILE* o = std::fopen(argv[3], "wb");
  if (!o) {
    std::perror(argv[3]);
    return 1;
  }
  // A short write must fail the build, not leave a cut file behind.
  const bool written = std::fwrite(out.data(), 1, out.size(), o) == out.size();
  if (std::fclose(o) != 0 || !written) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
