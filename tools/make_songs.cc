// Writes the songs the web page's tests convert, with the fixture builder:
//
//   make_songs DIR [COUNT]
//
//   DIR/songs/SONG01.ZMD .. SONG30.ZMD   thirty songs that convert, of one to
//                                        four MIDI tracks, some with FM tracks,
//                                        a drum track, loops, repeats, vibrato,
//                                        a Shift_JIS title, a signature file
//                                        (SONGnn.sig) or an MDD file (SETUPnn.MDD)
//   DIR/bad/TEXT.ZMD                     a text file
//   DIR/bad/EMPTY.ZMD                    an empty file
//   DIR/bad/NOMDD.ZMD                    a song whose MDD file is missing
//   DIR/bad/CUT.ZMD                      a song cut short in its track table
//   DIR/slow/SLOW.ZMD                    a song that takes about a second to
//                                        convert (into a MIDI file of 39 MB)
//   DIR/runaway/RUNAWAY.ZMD              a damaged song whose notes run into the
//                                        bound on messages
//   DIR/warned/LOOPWARN.ZMD              a song with a [loop] without its [do]: a
//                                        warning that says "Warning:" only in English
//   DIR/many/SONG001.ZMD ..              with COUNT (1 to 999): that many songs made
//                                        as the thirty are, with their side files
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/messages.h"
#include "track_asm.h"
#include "zmd_builder.h"
#include "zmd_commands.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSongs = 30;
constexpr int kQuarter = 48;
constexpr uint8_t kDrums = 18;  // MIDI channel 10
constexpr uint8_t kFm = 0;      // the first FM channel

struct Song {
  Bytes zmd;
  std::string signature;  // empty: none
  std::string mdd_name;   // empty: none
  std::string mdd;
};

// i in `width` decimal digits, with leading zeros.
std::string digits(int i, int width) {
  std::string text(static_cast<size_t>(width), '0');
  for (int at = width - 1; at >= 0 && i > 0; --at, i /= 10) text[static_cast<size_t>(at)] = static_cast<char>('0' + i % 10);
  return text;
}

std::string two_digits(int i) { return digits(i, 2); }

// "テスト曲" in code page 932.
const std::string kJapaneseTitle = "\x83\x65\x83\x58\x83\x67\x8B\xC8";

Bytes melodic_track(int song, int k) {
  static const int kScale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76};
  TrackAsm t;
  t.put(cat({program(1 + (song * 11 + k * 17) % 128), volume(70 + (song + k * 9) % 50),
             velocity(60 + (song * 5 + k * 13) % 60)}));
  if (song % 4 == 1 && k == 0) t.put(vibrato_on());
  const int notes = 6 + (song * 7 + k * 3) % 14;
  const int base = k == 0 ? 0 : -12 * (k % 3);
  auto phrase = [&](int count, int shift) {
    for (int n = 0; n < count; ++n) {
      int step = kQuarter / (1 + (n + song + k) % 2);
      t.put(note(kScale[(n * 3 + song + shift) % 10] + base, step, step - 4));
    }
  };
  if (song % 5 == 1) {
    int again = t.repeat_start(2);
    phrase(4, k);
    t.repeat_end(again);
  }
  phrase(notes, 0);
  if (song % 2 == 0) {
    // Loop bodies of different lengths, so that fitting the loops matters.
    t.put(loop_start());
    phrase(2 + k * 3, 5);
    t.put(loop_end());
  }
  return t.bytes();
}

Bytes drum_track(int song) {
  Bytes b = velocity(100);
  for (int n = 0; n < 16; ++n) {
    Bytes hit = note(n % 4 == 0 ? 36 : (n % 4 == 2 ? 38 : 42), kQuarter / 2, 6 + song % 8);
    b.insert(b.end(), hit.begin(), hit.end());
  }
  return b;
}

Bytes fm_track(int song) {
  Bytes b;
  for (int n = 0; n < 8; ++n) {
    Bytes one = note(48 + (n * 5 + song) % 24, kQuarter, kQuarter - 8);
    b.insert(b.end(), one.begin(), one.end());
  }
  return b;
}

// Song i; its numbers in its texts have two digits, or three from 100 on.
Song song_number(int i) {
  Song s;
  const std::string number = digits(i, i < 100 ? 2 : 3);
  std::string title = i % 4 == 0 ? kJapaneseTitle + " " + number : "kelvo song " + number;
  Bytes common = cat({{0x7F}, text_bytes(title), {0x05}, be16(80 + (i * 13) % 90)});
  if (i % 5 == 2) {
    std::string stored = "SETUP" + number;
    common = cat({common, {0x62}, text_bytes(stored)});
    s.mdd_name = stored + ".MDD";
    s.mdd = "F0 41 10 42 12 40 00 7F 00 41 F7\r\n";
  }
  ZmdBuilder b;
  b.common(common);
  const int tracks = 1 + i % 4;
  for (int k = 0; k < tracks; ++k) b.track(static_cast<uint8_t>(9 + (k * 3 + i) % 9), melodic_track(i, k));
  if (i % 3 == 2) b.track(kDrums, drum_track(i));
  if (i % 3 == 0) b.track(kFm, fm_track(i));
  s.zmd = b.build();
  if (i % 3 == 1) {
    using namespace kelvo::internal;
    s.signature = std::string(msg::kSigKeyName) + "Lead\r\n";
    s.signature += std::string(msg::kSigKeyCopyright) + "(C) kelvo tests\r\n";
    s.signature += std::string(msg::kSigKeyTime) + (i % 2 ? "3/4\r\n" : "4/4\r\n");
  }
  return s;
}

// Four tracks of short notes under a pitch LFO, each repeated 255 x 255
// times: about 6.6 million commands, near the bounds on a track's and a
// song's commands, and a pitch bend on nearly every clock.
Bytes slow_song() {
  ZmdBuilder b;
  b.common(cat({{0x7F}, text_bytes("kelvo slow song"), {0x05}, be16(120)}));
  for (int k = 0; k < 4; ++k) {
    TrackAsm t;
    t.put(vibrato_on());
    int outer = t.repeat_start(255);
    int inner = t.repeat_start(255);
    for (int n = 0; n < 25; ++n) t.put(note(48 + (n * 7 + k * 5) % 36, 3, 3));
    t.repeat_end(inner);
    t.repeat_end(outer);
    b.track(static_cast<uint8_t>(9 + k), t.bytes());
  }
  return b.build();
}

// A broken repeat start inside repeats nested four deep: its note is
// written on every pass until the messages are cut.
Bytes runaway_song() {
  TrackAsm t;
  int marks[4];
  for (int& mark : marks) mark = t.repeat_start(255);
  t.put(cat({rest(1), {0xC1, 0x00, 0x00}}));
  for (int i = 3; i >= 0; --i) t.repeat_end(marks[i]);
  ZmdBuilder b;
  b.track(9, t.bytes());
  return b.build();
}

bool write(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f.flush());
}

bool write(const fs::path& path, const Bytes& bytes) { return write(path, std::string(bytes.begin(), bytes.end())); }

bool write_song(const fs::path& dir, const std::string& stem, const Song& s) {
  bool ok = write(dir / (stem + ".ZMD"), s.zmd);
  if (!s.signature.empty()) ok = ok && write(dir / (stem + ".sig"), s.signature);
  if (!s.mdd_name.empty()) ok = ok && write(dir / s.mdd_name, s.mdd);
  return ok;
}

bool write_all(const fs::path& dir, int many) {
  bool ok = true;
  for (int i = 1; i <= kSongs; ++i) ok = ok && write_song(dir / "songs", "SONG" + two_digits(i), song_number(i));
  for (int i = 1; i <= many; ++i) ok = ok && write_song(dir / "many", "SONG" + digits(i, 3), song_number(i));
  ok = ok && write(dir / "bad" / "TEXT.ZMD", std::string("This is a text file, not a song.\r\n"));
  ok = ok && write(dir / "bad" / "EMPTY.ZMD", std::string());
  ZmdBuilder missing;
  missing.common(cat({{0x62}, text_bytes("NOSUCH")})).track(9, note(60, kQuarter, 40));
  ok = ok && write(dir / "bad" / "NOMDD.ZMD", missing.build());
  ZmdBuilder whole;
  whole.track(9, note(60, kQuarter, 40)).track(10, note(64, kQuarter, 40));
  Bytes cut = whole.build();
  cut.resize(static_cast<size_t>(whole.table_offset() + 4));
  ok = ok && write(dir / "bad" / "CUT.ZMD", cut);
  ok = ok && write(dir / "slow" / "SLOW.ZMD", slow_song());
  ok = ok && write(dir / "runaway" / "RUNAWAY.ZMD", runaway_song());
  ZmdBuilder warned;
  warned.track(9, cat({note(60, kQuarter, 40), loop_end(), note(62, kQuarter, 40)}));
  ok = ok && write(dir / "warned" / "LOOPWARN.ZMD", warned.build());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int many = 0;
  if (argc == 3) many = std::atoi(argv[2]);
  if ((argc != 2 && argc != 3) || (argc == 3 && (many < 1 || many > 999))) {
    std::fprintf(stderr, "usage: make_songs DIR [COUNT]\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code error;
  for (const char* sub : {"songs", "bad", "slow", "runaway", "warned"}) fs::create_directories(dir / sub, error);
  if (many > 0) fs::create_directories(dir / "many", error);
  if (error || !write_all(dir, many)) {
    std::fprintf(stderr, "make_songs: cannot write the songs into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
