// Damaged songs: valid songs with bytes flipped, replaced, inserted and
// removed (a fixed seed, so every run sees the same files) must each end
// with status 0 and a well-formed MIDI file, or with status 1 and no file.
// Never a crash, never a hang; the sanitizer build runs this too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "whole_song.h"

using namespace kelvo::internal;

namespace {

using namespace whole_song;

// A valid song that damage starts from. The test changes copies only, so each seed stays whole for
// later variants.
struct Seed {
  const char* name;
  Bytes zmd;
  std::string sig;  // written as song.sig when not empty
};

// The command has a fixed size of 14 bytes: 0xE2, step and gate of two bytes each, the strum byte
// and eight note places, with 0xFF in the unused ones. Three notes give 9 bytes and five of
// padding. More than eight notes are not cut off, so callers must stay within eight.
Bytes chord(int step, int gate, int strum, std::initializer_list<int> ns) {
  Bytes b = cat({{0xE2}, be16(step), be16(gate), {static_cast<uint8_t>(strum)}});
  for (int n : ns) b.push_back(static_cast<uint8_t>(n));
  while (b.size() < 14) b.push_back(0xFF);
  return b;
}

// Most track commands once, inside a repeat with endings, a d.s. and an
// endless loop; raw blocks split an exclusive message across two commands.
Bytes busy_track() {
  Bytes body = cat({
      {0xA0, 0x11}, {0xB6, 0x1B}, {0xB4, 0x30}, {0xB9, 0x64}, {0xA8, 0x02},
      {0xD3, 0x00, 0xFF}, {0xD2, 0x01, 0x08, 0x40, 0xFF}, {0xB5, 0x5B, 0x28},
      {0xEA, 0x40, 0x01, 0x30, 0xFF}, {0xEB, 0x41, 0x10, 0x16}, {0xED, 0xFF, 0x01, 0x00},
      {0xEB, 0x41, 0x10, 0x42},
      {0xEC, 0x00, 0x05, 0xB0, 0x07, 0x64, 0x07, 0x50}, {0xEC, 0x00, 0x03, 0xF0, 0x41, 0x10},
      {0xEC, 0x00, 0x02, 0x42, 0xF7},
      {0x99, 0x01, 0x01}, {0x98, 0x02, 0x00}, {0xD6}, be16(6), be16(8), {0xE6}, be16(32),
      {0xAE, 0x10}, note(60, 48, 40), {0xBB, 0x00}, {0xBC, 0x00},
      {0xE4, 0x10, 0xFF, 0x20, 0xFF, 0xFF, 0x30, 0xFF, 0xFF}, note(62, 48, 40),
      {0xE3, 0x0A, 0x14, 0x14, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF}, {0xBE, 0x00}, note(64, 48, 40),
      {0xBE, 0x01},
      {0xE1, 0, 0, 0, 0}, be16(0x0400), be16(0), be16(12), {0x01}, note(65, 48, 48), {0xBD, 0x00},
      cat({{0xE0, 67}, be16(48), be16(46), be16(0), be16(100), {0x00, 0x01}}),
      chord(48, 40, 4, {60, 64, 67}), chord(48, 0xFFFF, 0, {60, 64, 67}), chord(48, 40, 0, {60, 65, 69}),
      {0xC5, 0x01}, note(60, 24, 0xFF), note(62, 24, 20), {0xC5, 0x00},
      {0xCD, 0x30}, {0xCD, 0x34}, note(72, 48, 40), {0xBF},
      long_note(70, 300, 0xFFFF), long_note(0xD0, 60, 0), {0xD0, 24, 0}, rest(24),
      {0x90, 0x00, 0xC8}, {0x94, 0x00, 0x0D}, {0x95, 0x00, 0x03}, {0x92, 0x00, 0x02}, {0x93, 0x00, 0x01},
      {0xAC, 0x01}, {0xA6, 0xFD}, note(55, 96, 90), {0xCC, 0x04}, note(57, 48, 40),
  });
  // |: body |1 note :|2 note :|
  Bytes repeat = cat({{0xC1, 0xCF, 0x02}, body});
  // Appends a forward jump whose distance is not known yet: the command bytes, then two zero bytes
  // as a placeholder. The result is the index of the placeholder, to be handed to land. It is an
  // index, not a pointer, because later appends reallocate or replace `repeat`.
  auto jump = [&repeat](std::initializer_list<uint8_t> head) {
    repeat.insert(repeat.end(), head);
    repeat.insert(repeat.end(), {0, 0});
    return repeat.size() - 2;
  };
  // Fills in a placeholder so that the jump ends at the current end of `repeat`. The distance
  // counts from the byte after the two-byte field: at = 100 and a size of 110 give 8, stored as 00
  // 08.
  auto land = [&repeat](size_t at) {
    size_t d = repeat.size() - (at + 2);
    repeat[at] = static_cast<uint8_t>(d >> 8);
    repeat[at + 1] = static_cast<uint8_t>(d);
  };
  // The size is read before the command is appended, so + 3 stands for the 0xC2 command itself.
  // With 50 bytes in front the distance is 52; counted back from the end of the command at 53,
  // that reaches index 1, just behind the leading 0xC1.
  auto back_to_start = [&repeat] { repeat = cat({repeat, {0xC2}, be16(static_cast<int>(repeat.size()) + 3 - 1)}); };
  // Each ending is built in the same order: jump, note, way back, land. Landing has to come last,
  // so that the distance also covers the 0xC2 command and the skip arrives behind the whole
  // ending.
  size_t first = jump({0xC3, 0x01});
  repeat = cat({repeat, note(48, 24, 20), {0x84}});
  back_to_start();
  land(first);
  size_t second = jump({0xC3, 0x02});
  repeat = cat({repeat, note(50, 24, 20)});
  back_to_start();
  land(second);
  return cat({repeat, {0xC0, 0x04}, note(52, 48, 40), {0xC0, 0x07}, note(53, 48, 40), {0xC0, 0x05},
              {0xC0, 0x06}, {0xC0, 0x0B}, note(55, 48, 40), {0xC0, 0x09}, note(57, 96, 90), {0xF1},
              be16(3), note(58, 48, 40), {0xC0, 0x0A}, {0xC0, 0x08}});
}

Bytes busy_song() {
  ZmdBuilder b;
  // The 12 after 0x18 must equal the bytes that follow: two exclusive messages of six bytes each.
  b.common(cat({{0x7F}, text_bytes("busy"), {0x05}, be16(96), {0x61}, text_bytes("comment"),
                {0x18}, be16(12), {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7, 0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}}));
  b.track(9, busy_track());
  b.track(10, cat({note(48, 96, 0xFF), note(48, 96, 90), wait_here(), mark_at(), note(50, 192, 180),
                   {0xC0, 0x03}, mark_at(), {0xC0, 0x08}}));
  b.track(3, note(60, 48, 40));   // an FM track
  b.track(30, note(60, 48, 40));  // beyond MIDI
  // Supplies the signal for the wait_here in the track on channel byte 10, and sends it twice.
  b.track(11, cat({send_to(1), notes(4, 40, 48, 40), send_to(1), {0xC0, 0x0C}, note(41, 96, 90)}));
  return b.build();
}

// Timebase 480, a registered user wave for both LFOs, an exclusive block
// with two messages.
Bytes wave_song() {
  Bytes samples;
  for (int v : {0, 300, 600, 300, 0, -300}) samples = cat({samples, be16(v)});
  ZmdBuilder b;
  // Every count has to match its data: 6 and 2 samples behind the two 0x4A commands, which
  // register waves 8 and 9, and 11 bytes behind 0x18.
  b.common(cat({{0x42, 0x01, 0x00, 0x00, 0x01, 0xE0}, {0x4A}, be16(6), {0x08, 0x02}, be16(1), samples,
                {0x4A}, be16(2), {0x09, 0x00}, be16(0), be16(20), be16(-20), {0x05}, be16(150),
                {0x18}, be16(11), {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}));
  // Starts with the registered waves 8 and 9 and changes to waves 3 and 1 after the first note, so
  // damage can hit both kinds of wave number.
  b.track(9, cat({{0x98, 0x08, 0x09}, {0x99, 0x01, 0x01}, {0xD6}, be16(3), be16(2), {0xE6}, be16(40),
                  {0xAE, 0x20}, {0xB6, 0x1B}, note(60, 192, 180), {0x98, 0x03, 0x01}, note(62, 96, 90),
                  {0xEF, 0x5A, 1, 2, 3, 4, 5, 6, 7, 8}, note(64, 96, 90)}));
  b.track(10, cat({{0xB6, 0x1B}, loop_start(), chord(96, 90, 8, {48, 52, 55, 60}), loop_end()}));
  return b.build();
}

// The endless loops differ in start and length, 768 clocks from 192 against 384 from 0, which
// gives -J something to even out.
Bytes loop_song() {
  ZmdBuilder b;
  b.track(9, cat({volume(100), note(48, 192, 180), loop_start(), notes(8, 64, 96, 90), loop_end()}));
  b.track(10, cat({volume(100), loop_start(), notes(4, 62, 96, 90), loop_end()}));
  return b.build();
}

// The order matters: the test picks a seed by position, so moving or adding one changes which
// damage and which switches each song gets.
std::vector<Seed> seeds() {
  std::string dir = std::string(KELVO_SOURCE_DIR) + "/examples/";
  std::string example = read_file_bytes(dir + "song.zmd");
  return {{"example", Bytes(example.begin(), example.end()), read_file_bytes(dir + "song.sig")},
          {"busy", busy_song(), ""},
          {"waves", wave_song(), ""},
          {"loops", loop_song(), ""}};
}

// A fixed pseudo-random sequence (xorshift64*), the same on every platform.
struct Random {
  // Must not be 0: shifts and xors of zero stay zero, and every number after that would be 0.
  uint64_t state;
  uint32_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 2685821657736338717ull) >> 32);
  }
  // For n = 0 it returns 0 without drawing, so the sequence does not advance.
  size_t below(size_t n) { return n ? next() % n : 0; }
};

// Applies one to three damages to `b`; returns what was done.
std::string damage(Random& rnd, Bytes& b) {
  // Several of these are command bytes that busy_track uses, so a hit can turn data into a command
  // in the middle of a song.
  static const uint8_t kTelling[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0xC0, 0xC1, 0xC2, 0xCF,
                                     0xD0, 0xE2, 0xEC, 0xF1, 0x83, 0xAF, 0x0A, 0x09};
  std::string what;
  int count = 1 + static_cast<int>(rnd.below(3));
  // The size is read anew for each damage, since an earlier one may have changed it; a cut at
  // position 0 empties `b` and ends the loop.
  for (int i = 0; i < count && !b.empty(); ++i) {
    // Mostly past the 8-byte header, which only decides whether it is a song.
    size_t pos = (rnd.below(10) == 0 || b.size() <= 8) ? rnd.below(b.size()) : 8 + rnd.below(b.size() - 8);
    // Drawn even when the chosen damage has no use for it. Adding, dropping or moving a draw
    // changes every later variant.
    uint8_t v = static_cast<uint8_t>(rnd.next());
    switch (rnd.below(7)) {
      case 0: b[pos] ^= static_cast<uint8_t>(1u << (v & 7)); what += " flip@"; break;
      case 1: b[pos] = v; what += " set@"; break;
      case 2: b[pos] = kTelling[rnd.below(sizeof kTelling)]; what += " telling@"; break;
      case 3: b.insert(b.begin() + static_cast<long>(pos), v); what += " insert@"; break;
      case 4: b.erase(b.begin() + static_cast<long>(pos)); what += " delete@"; break;
      case 5:
        // Two 0xFF bytes turn a 16-bit field into 65535; on the last byte only one is written.
        b[pos] = 0xFF;
        if (pos + 1 < b.size()) b[pos + 1] = 0xFF;
        what += " wide@";
        break;
      default:
        if (rnd.below(4) == 0) {
          b.resize(pos);
          what += " cut@";
        } else {
          b[pos] = 0x00;
          what += " zero@";
        }
        break;
    }
    // The position counts in the bytes as they were at this step, so after an insert or delete it
    // is not a position in the seed.
    what += std::to_string(pos);
  }
  return what;
}

// Seeds and switch sets are both chosen from the variant number, so their pairs repeat every 28
// variants (4 seeds, 14 sets), and a seed at an even position meets only sets at even positions.
// Variant 15 is "loops" (3) with -J (1). Another seed or set changes this pairing.
const std::vector<std::vector<std::string>> kSwitchSets = {
    {}, {"-J"}, {"-l0", "-f0"}, {"-i3"}, {"-b4"}, {"-r"}, {"-r5"}, {"-m"}, {"-s"}, {"-u", "-a"},
    {"-x5"}, {"-l1", "-d40"}, {"-t1"}, {"-l3", "-j", "-f127"}};

TEST(DamagedSongs, EndWithAFileOrARefusal) {
  std::vector<Seed> all = seeds();
  // The seeds themselves convert.
  for (const Seed& s : all) {
    std::vector<std::pair<std::string, std::string>> files;
    if (!s.sig.empty()) files.push_back({"song.sig", s.sig});
    ConvertResult r = convert(s.zmd, {}, files);
    ASSERT_EQ(r.status, 0) << s.name << r.messages;
    ASSERT_EQ(smf_problem(r.midi), "") << s.name;
  }

  // One generator runs through all variants, so the damage of variant n depends on the draws
  // before it; to reproduce it, start from variant 0.
  Random rnd{0x6B656C766F2D4D55ull};
  constexpr int kVariants = 2400;
  int failures = 0, written = 0;
  for (int n = 0; n < kVariants && failures < 5; ++n) {
    const Seed& s = all[static_cast<size_t>(n) % all.size()];
    Bytes zmd = s.zmd;
    std::string sig = s.sig;
    std::string what;
    // One in four variants of a seed with a signature file damages that text instead of the song.
    // Seeds without one skip the draw altogether.
    if (!sig.empty() && rnd.below(4) == 0) {
      Bytes text(sig.begin(), sig.end());
      what = " sig:" + damage(rnd, text);
      sig.assign(text.begin(), text.end());
    } else {
      what = damage(rnd, zmd);
    }
    std::vector<std::pair<std::string, std::string>> files;
    // A cut at position 0 can leave the text empty; the song is then converted without a signature
    // file.
    if (!sig.empty()) files.push_back({"song.sig", sig});
    const std::vector<std::string>& switches = kSwitchSets[static_cast<size_t>(n) % kSwitchSets.size()];
    ConvertResult r = convert(zmd, switches, files);

    std::string where = "variant " + std::to_string(n) + " of " + s.name + ":" + what;
    bool ok = true;
    if (r.status == 1) {
      ok = r.midi.empty();
      EXPECT_TRUE(r.midi.empty()) << where << ": a refused conversion left a file";
    } else if (r.status == 0) {
      std::string why = smf_problem(r.midi);
      ok = why.empty();
      EXPECT_EQ(why, "") << where;
      ++written;
    } else {
      ok = false;
      ADD_FAILURE() << where << ": status " << r.status;
    }
    if (!ok) ++failures;
  }
  // Most damage leaves a song that still converts.
  EXPECT_GT(written, kVariants / 4);
}

}  // namespace
