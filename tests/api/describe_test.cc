// kelvo::describe reads MIDI files back, and Result::tracks tells how each
// ZMD track was taken: what a program built on kelvo shows of a song.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captured_context.h"
#include "kelvo/kelvo.h"
#include "midi_reader.h"
#include "zmd_builder.h"

namespace {

Bytes chunk(const Bytes& events) { return cat({text_bytes("MTrk", false), be32(static_cast<int64_t>(events.size())), events}); }

Bytes smf(int division, std::initializer_list<Bytes> chunks) {
  Bytes out = cat({text_bytes("MThd", false), be32(6), be16(1), be16(static_cast<int>(chunks.size())), be16(division)});
  for (const Bytes& c : chunks) out = cat({out, c});
  return out;
}

const Bytes kEnd = {0xFF, 0x2F, 0x00};
Bytes tempo(int micros) { return {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)}; }
Bytes name(const std::string& s) { return cat({{0xFF, 0x03, static_cast<uint8_t>(s.size())}, text_bytes(s, false)}); }

kelvo::Result convert(const Bytes& zmd, const std::vector<std::string>& switches = {}) {
  kelvo::Request request;
  request.zmd = zmd;
  request.switches = switches;
  return kelvo::convert(request);
}

TEST(Describe, NamesChannelsNotesAndLength) {
  // Division 48; 120 beats a minute until the change at tick 96 to half that speed.
  Bytes conductor = chunk(cat({{0x00}, name("Title"), {0x60}, tempo(1000000), {0x00}, kEnd}));
  // Running status, a note-on of velocity 0 (a note-off), and two channels.
  Bytes piano = chunk(cat({{0x00}, name("Piano"), {0x00, 0x90, 60, 100, 0x30, 60, 0, 0x00, 62, 90},
                           {0x00, 0xC2, 5, 0x00, 0xB2, 7, 100}, {0x81, 0x10}, {0x92, 64, 1}, {0x00}, kEnd}));
  kelvo::SongFacts f = kelvo::describe(smf(48, {conductor, piano}));
  EXPECT_TRUE(f.complete);
  EXPECT_EQ(f.division, 48);
  EXPECT_EQ(f.title, "Title");
  ASSERT_EQ(f.tracks.size(), 2u);
  EXPECT_EQ(f.tracks[0].name, "Title");
  EXPECT_EQ(f.tracks[0].channels, 0);
  EXPECT_EQ(f.tracks[0].end_ticks, 96u);
  EXPECT_EQ(f.tracks[1].name, "Piano");
  EXPECT_EQ(f.tracks[1].channels, (1u << 0) | (1u << 2));
  EXPECT_EQ(f.tracks[1].notes, 3);
  EXPECT_EQ(f.tracks[1].end_ticks, 48u + 144u);
  EXPECT_EQ(f.length_ticks, 192u);
  // 96 ticks at half a second a quarter, 96 at a second a quarter.
  EXPECT_DOUBLE_EQ(f.length_seconds, 1.0 + 2.0);
}

TEST(Describe, TempoMapComesFromEveryTrackInTimeOrder) {
  Bytes conductor = chunk(cat({{0x00}, kEnd}));
  Bytes late = chunk(cat({{0x30}, tempo(250000), {0x30}, kEnd}));   // at 48: twice as fast
  Bytes early = chunk(cat({{0x18}, tempo(1000000), {0x00}, kEnd}));  // at 24: half as fast
  kelvo::SongFacts f = kelvo::describe(smf(48, {conductor, late, early}));
  EXPECT_TRUE(f.complete);
  EXPECT_EQ(f.length_ticks, 96u);
  EXPECT_DOUBLE_EQ(f.length_seconds, 0.25 + 0.5 + 0.25);
  // SMPTE: 25 frames of 40 ticks, tempo events aside.
  f = kelvo::describe(smf(0xE728, {chunk(cat({{0x00}, tempo(1000000), {0x83, 0x60}, kEnd}))}));
  EXPECT_EQ(f.length_ticks, 480u);
  EXPECT_DOUBLE_EQ(f.length_seconds, 0.48);
}

TEST(Describe, DamagedFilesAreReadAsFarAsTheyGo) {
  Bytes good = smf(48, {chunk(cat({{0x00}, name("T"), {0x10, 0x90, 60, 100, 0x10}, kEnd}))});
  ASSERT_TRUE(kelvo::describe(good).complete);
  // Cut anywhere, the file is incomplete and nothing is read past its end.
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(kelvo::describe(cut).complete) << n;
  }
  struct Case {
    const char* what;
    Bytes midi;
  } cases[] = {
      {"not a MIDI file", text_bytes("RIFF0000WAVEfmt ", false)},
      {"chunk longer than the file", cat({smf(48, {}), text_bytes("MTrk", false), be32(100), kEnd})},
      {"data byte without a status", smf(48, {chunk(cat({{0x00, 0x40, 0x40, 0x00}, kEnd}))})},
      {"no End of Track", smf(48, {chunk({0x00, 0x90, 60, 100})})},
      {"endless delta", smf(48, {chunk({0xFF, 0xFF, 0xFF, 0xFF, 0x7F})})},
      {"meta longer than its chunk", smf(48, {chunk({0x00, 0xFF, 0x03, 0x7F, 0x41})})},
      {"system message", smf(48, {chunk(cat({{0x00, 0xF8}, {0x00}, kEnd}))})},
  };
  for (const Case& c : cases) EXPECT_FALSE(kelvo::describe(c.midi).complete) << c.what;
  // Other chunk types are passed over.
  Bytes with_other = cat({good, text_bytes("XFIH", false), be32(2), {1, 2}});
  kelvo::SongFacts f = kelvo::describe(with_other);
  EXPECT_TRUE(f.complete);
  EXPECT_EQ(f.tracks.size(), 1u);
  EXPECT_EQ(f.tracks[0].notes, 1);
}

TEST(Describe, ConvertedSongAgreesWithItsEvents) {
  ZmdBuilder b;
  b.common(cat({{0x7F}, text_bytes("Song")}));
  b.track(9, cat({note(60, 48, 40), note(62, 48, 40), rest(96)}));
  b.track(11, cat({note(48, 192, 180)}));
  kelvo::Result r = convert(b.build());
  ASSERT_EQ(r.status, 0) << r.messages;
  kelvo::SongFacts f = kelvo::describe(r.midi);
  EXPECT_TRUE(f.complete);
  EXPECT_EQ(f.title, "Song");
  auto events = midi_reader::file_events(r.midi);
  ASSERT_EQ(f.tracks.size(), events.size());
  uint64_t last = 0;
  for (size_t k = 0; k < events.size(); ++k) {
    int ons = 0;
    for (const std::string& e : events[k]) ons += e.find(" On ") != std::string::npos;
    uint64_t end = std::stoull(events[k].back());
    EXPECT_EQ(f.tracks[k].notes, ons) << k;
    EXPECT_EQ(f.tracks[k].end_ticks, end) << k;
    last = std::max(last, end);
  }
  EXPECT_EQ(f.tracks[1].channels, 1u << 0);
  EXPECT_EQ(f.tracks[2].channels, 1u << 2);
  EXPECT_EQ(f.length_ticks, last);
}

TEST(Describe, ResultTellsEachTracksKindAndWhetherItWasConverted) {
  ZmdBuilder b;
  b.track(9, note(60, 48, 40));   // MIDI 1
  b.track(2, note(60, 48, 40));   // FM 3
  b.track(8, note(60, 48, 40));   // the FM chip's ADPCM
  b.track(26, note(60, 48, 40));  // a further ADPCM channel
  b.track(24, note(60, 48, 40));  // MIDI 16
  Bytes zmd = b.build();
  using K = kelvo::TrackKind;
  struct Expected {
    K kind;
    int channel;
    bool converted;
  };
  auto check = [&](const std::vector<std::string>& switches, const std::vector<Expected>& want) {
    kelvo::Result r = convert(zmd, switches);
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_EQ(r.tracks.size(), want.size());
    kelvo::SongFacts f = kelvo::describe(r.midi);
    ASSERT_EQ(f.tracks.size(), want.size() + 1);
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(r.tracks[k].kind, want[k].kind) << k;
      EXPECT_EQ(r.tracks[k].channel, want[k].channel) << k;
      EXPECT_EQ(r.tracks[k].converted, want[k].converted) << k;
      // A skipped track's chunk holds nothing but its End of Track.
      EXPECT_EQ(f.tracks[k + 1].notes, want[k].converted ? 1 : 0) << k;
    }
  };
  check({}, {{K::kMidi, 1, true}, {K::kFm, 3, false}, {K::kAdpcm, 1, false}, {K::kAdpcm, 3, false}, {K::kMidi, 16, true}});
  check({"-m", "-j"}, {{K::kMidi, 1, true}, {K::kFm, 3, true}, {K::kFm, 9, true}, {K::kAdpcm, 3, false}, {K::kMidi, 16, true}});
  // A song that is refused before its tracks has none.
  EXPECT_TRUE(convert(text_bytes("not a song")).tracks.empty());
}

}  // namespace
