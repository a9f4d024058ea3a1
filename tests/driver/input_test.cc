/*
 * Checks the way from a source name to a table of tracks: completing the names, loading the bytes,
 * judging header and version, and reading the track table. Each stage is tested apart with its own
 * input: open_input gets real files in a temporary directory, load_file a memory stream as
 * standard input, and the later stages images or version numbers made by hand. Handmade images get
 * kGuardBytes of 0xFF behind their data, not counted in size, as load_file leaves them, because a
 * reader may look just past the end. A status of -1 means that the call returned.
 */
#include "driver/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "captured_context.h"
#include "base/messages.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

namespace {

namespace fs = std::filesystem;

// Runs each case in a fresh current directory.
class OpenInput : public ::testing::Test {
 protected:
  // The old current directory is saved before the change. The cases use relative names, and a
  // destination without a directory refers to the current one.
  void SetUp() override {
    char tmpl[] = "/tmp/kelvo_input_XXXXXX";
    dir_ = mkdtemp(tmpl);
    cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  // The current directory belongs to the whole process, so it is put back before the temporary one
  // is removed; later tests would otherwise run in a directory that is gone.
  void TearDown() override {
    fs::current_path(cwd_);
    fs::remove_all(dir_);
  }
  // By default the file holds a builder image without added tracks, enough for tests that look
  // only at names. The stream is a temporary, closed at the end of its statement, so the file is
  // complete when this returns.
  static void make(const std::string& name, const Bytes& bytes = ZmdBuilder().build()) {
    fs::path p(name);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  }
  fs::path dir_, cwd_;
};

// open_input writes the completed names back into the option fields it read them from: opened is
// expected in input_name, destination in output_name.
struct Names {
  std::string input, output;  // as given
  std::string opened, destination;
};

TEST_F(OpenInput, NamesAreCompleted) {
  make("song.ZMD");
  make("Loud.Zmd");
  make("music/tune.zmd");
  make("old.dir/piece");
  make("\x83\x5Csong.zmd");             // Shift_JIS "ソ" then song.zmd
  make("\xE3\x81\x82/utf.zmd");         // a directory named "あ" in UTF-8
  make("\x83\x5C\\x.zmd");              // a file whose name holds a backslash
  // The source is found ignoring case and with .ZMD added if needed, and takes the spelling on
  // disk. Without an output name the destination is the source's base name in the current
  // directory, so "music/tune.zmd" gives "tune.MID". A leading dot starts no extension. A
  // backslash separates directories when the base name is cut, giving "x.MID", but the byte 0x5C
  // as second half of a Shift_JIS character does not, so "\x83\x5Csong" stays whole.
  const std::vector<Names> cases = {
      {"song", "", "song.ZMD", "song.MID"},
      {"song.zmd", "", "song.ZMD", "song.MID"},       // found ignoring case
      {"loud.zmd", "", "Loud.Zmd", "Loud.MID"},
      {"loud", "", "Loud.Zmd", "Loud.MID"},
      {"music/tune.zmd", "", "music/tune.zmd", "tune.MID"},
      {"music/tune", "out", "music/tune.zmd", "out.MID"},
      {"music/tune", "out.mid", "music/tune.zmd", "out.MID"},
      {"music/tune", "there/Out.mid", "music/tune.zmd", "there/Out.MID"},
      // Only the file name has an extension; dots in directories stay.
      {"old.dir/piece", "", "old.dir/piece", "piece.MID"},
      {"song", "../out", "song.ZMD", "../out.MID"},
      {"song", "../build.v2/out", "song.ZMD", "../build.v2/out.MID"},
      {"song", "build.v2/out.mid", "song.ZMD", "build.v2/out.MID"},
      {"song", ".hidden", "song.ZMD", ".hidden.MID"},
      {"song", "there/.hidden", "song.ZMD", "there/.hidden.MID"},
      // An existing directory takes the source's base name.
      {"music/tune", "old.dir", "music/tune.zmd", "old.dir/tune.MID"},
      {"old.dir/piece", "music/", "old.dir/piece", "music/piece.MID"},
      {"song", ".", "song.ZMD", "./song.MID"},
      {"\x83\x5Csong", "", "\x83\x5Csong.zmd", "\x83\x5Csong.MID"},
      {"\xE3\x81\x82/utf", "", "\xE3\x81\x82/utf.zmd", "utf.MID"},
      {"\x83\x5C\\x.zmd", "", "\x83\x5C\\x.zmd", "x.MID"},
      {"song", "-", "song.ZMD", "-.MID"},
  };
  for (const Names& n : cases) {
    CapturedContext c;
    ConversionOptions o;
    std::strcpy(o.input_name, n.input.c_str());
    std::strcpy(o.output_name, n.output.c_str());
    ZmdImage zmd;
    EXPECT_EQ(c.status_of([&] { zmd = open_input(c.ctx, o, ".ZMD", ".MID"); }), -1) << n.input;
    EXPECT_EQ(std::string(o.input_name), n.opened) << n.input;
    EXPECT_EQ(std::string(o.output_name), n.destination) << n.input;
    EXPECT_EQ(c.messages(), "") << n.input;
    // Only the image is left; the scratch name was freed.
    EXPECT_EQ(tracked_block_count(c.ctx), 1) << n.input;
  }
}

TEST_F(OpenInput, FailuresEndWithTheirStatus) {
  fs::create_directory("song.zmd");  // a directory is not a source: --batch is
  const struct {
    const char* input;
    const char* output;
    int status;
    std::string message;
  } cases[] = {
      {"missing", "", 1, format_text(msg::kFileNotFound, "missing")},
      {"song.zmd", "", 1, format_text(msg::kSourceIsDirectory, "song.zmd")},
      {"-", "", 11, msg::kNoDestination},
      {"-", "song.zmd", 11, format_text(msg::kDestinationIsDirectory, "song.zmd")},
  };
  for (const auto& k : cases) {
    CapturedContext c;
    ConversionOptions o;
    std::strcpy(o.input_name, k.input);
    std::strcpy(o.output_name, k.output);
    EXPECT_EQ(c.status_of([&] { open_input(c.ctx, o, ".ZMD", ".MID"); }), k.status) << k.input;
    EXPECT_EQ(c.messages(), k.message) << k.input;
  }
}

TEST_F(OpenInput, CompletedNameThatDoesNotFitIsRefused) {
  make("s.zmd");
  CapturedContext c;
  ConversionOptions o;
  std::strcpy(o.input_name, "s.zmd");
  std::string out(2044, 'o');  // 2044 + ".MID" leaves no room for the end byte
  std::strcpy(o.output_name, out.c_str());
  EXPECT_EQ(c.status_of([&] { open_input(c.ctx, o, ".ZMD", ".MID"); }), 1);
  EXPECT_EQ(c.messages(), msg::kNameTooLong);
  // The refusal comes before anything is written back, so the name is still as given.
  EXPECT_EQ(std::string(o.output_name), out);
}

TEST(LoadFile, StandardInputGrowsAndGetsGuardBytes) {
  for (size_t size : {size_t{0}, size_t{5}, size_t{16384}, size_t{40000}}) {
    std::string data(size, '\0');
    // The low byte of i * 7 takes all 256 values before it repeats, so data displaced by less than
    // 256 bytes shows up.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    // fmemopen may refuse a size of zero. The empty case therefore opens a one-byte stream and
    // reads that byte away, which leaves nothing for load_file.
    FILE* in = fmemopen(size ? data.data() : nullptr, size ? size : 1, "rb");
    if (size == 0) std::fgetc(in);  // an empty stream: at its end at once
    CapturedContext c(in);
    char opened[8];
    ZmdImage zmd = load_file(c.ctx, "-", opened);
    std::fclose(in);
    // Even empty input must give a block, since the guard bytes need a place.
    ASSERT_NE(zmd.data, nullptr);
    EXPECT_EQ(zmd.size, static_cast<int32_t>(size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zmd.data), size), data);
    for (int g = 0; g < kGuardBytes; ++g) EXPECT_EQ(zmd.data[size + g], 0xFF);
    EXPECT_STREQ(opened, "-");
  }
}

TEST(CheckMagic, HeaderAndVersion) {
  // The result is the byte at offset 7, after the first byte and "ZmuSiC", or -1 if those do not
  // match. 0x1A is accepted as first byte besides 0x10, while 0x11 is not.
  const struct {
    Bytes bytes;
    int version;
  } cases[] = {
      {ZmdBuilder().version(0x20).build(), 0x20},
      {ZmdBuilder().header_byte(0x1A).version(0x23).build(), 0x23},
      {ZmdBuilder().header_byte(0x11).build(), -1},
      {text_bytes("\x10ZmuSiX\x20", false), -1},
      {text_bytes("\x10ZmuS", false), -1},
      {{}, -1},
      // The version byte of a 7-byte file is the first guard byte.
      {text_bytes("\x10ZmuSiC", false), 0xFF},
  };
  for (const auto& k : cases) {
    Bytes b = k.bytes;
    b.insert(b.end(), kGuardBytes, 0xFF);
    // size is taken from the case without the guard bytes. For the 7-byte file the version is read
    // at offset 7, which exists only because the guards were added.
    ZmdImage zmd{b.data(), static_cast<int32_t>(k.bytes.size())};
    EXPECT_EQ(check_magic(zmd), k.version);
  }
}

TEST(CheckVersion, V3IsRefusedModifiedDriverWarned) {
  // -1 is what check_magic returns for a file that is not a ZMD, so it can be passed straight on.
  // 0xF0 only draws a warning, and 0xE5, also high, passes without one.
  const struct {
    int version;
    int status;
    std::string message;
  } cases[] = {
      {-1, 1, format_text(msg::kNotZmd, "a.zmd")},
      {0x31, 1, msg::kZmusicV3},
      {0x3F, 1, msg::kZmusicV3},
      {0xF0, -1, msg::kModifiedDriver},
      {0x23, -1, ""},
      {0x00, -1, ""},
      {0xE5, -1, ""},
  };
  for (const auto& k : cases) {
    CapturedContext c;
    EXPECT_EQ(c.status_of([&] { check_version(c.ctx, k.version, "a.zmd"); }), k.status) << k.version;
    EXPECT_EQ(c.messages(), k.message) << k.version;
  }
  // The cases compare the message with its own constant, so this line alone checks how it begins.
  EXPECT_EQ(std::string(msg::kZmusicV3).substr(0, 7), "Error: ");
}

struct TableRun {
  int status;
  std::string messages;
  TrackTable table;
};

// bytes is a copy, so the guards can be added without changing the caller's image. The table holds
// offsets and not pointers, so it stays usable after that copy is gone. end_offset is the position
// of the 0xFF that closes the common section, 8 when the section is empty.
TableRun read_table(Bytes bytes, int32_t end_offset) {
  int32_t size = static_cast<int32_t>(bytes.size());
  bytes.insert(bytes.end(), kGuardBytes, 0xFF);
  ZmdImage zmd{bytes.data(), size};
  TableRun r;
  CapturedContext c;
  r.status = c.status_of([&] { read_track_table(c.ctx, zmd, end_offset, r.table); });
  r.messages = c.messages();
  return r;
}

TEST(TrackTable, StartsAtTheFirstEvenOffsetAfterTheSection) {
  // Section ending at 9 (odd): table at 10; ending at 10 (even): table at 12.
  for (int common_bytes : {1, 2}) {
    ZmdBuilder b;
    b.common(Bytes(static_cast<size_t>(common_bytes), 0x00));
    b.track(9, note(60, 48, 40)).track(0x0C, rest(96));
    TableRun r = read_table(b.build(), 8 + common_bytes);
    ASSERT_EQ(r.status, -1);
    EXPECT_EQ(b.table_offset(), common_bytes == 1 ? 10 : 12);
    EXPECT_EQ(r.table.count, 2);
    // The table counts tracks from 1 and the builder from 0, so track_pos[1] belongs to
    // track_offset(0).
    EXPECT_EQ(r.table.track_pos[1], b.track_offset(0));
    EXPECT_EQ(r.table.track_pos[2], b.track_offset(1));
    EXPECT_EQ(r.table.channel_byte[1], 9);
    EXPECT_EQ(r.table.channel_byte[2], 0x0C);
    // A track ends where the next one starts. The last has no next, and its end is a fixed bound
    // far beyond this small file.
    EXPECT_EQ(r.table.end_pos[1], b.track_offset(1));
    EXPECT_EQ(r.table.end_pos[2], 0x2000000);
    EXPECT_EQ(r.messages, "");
  }
}

TEST(TrackTable, RowOffsetIsRelativeToTheEndOfItsField) {
  // Row at 12 holding 0000002E: the track starts at 12 + 4 + 46 = 62.
  Bytes z = cat({ZmdBuilder().build()});
  // Cutting to ten bytes drops the builder's own table and keeps the header, the closing 0xFF at 8
  // and the padding, so a handmade table can start at 10.
  z.resize(10);
  // The count takes offsets 10 and 11. The row has its offset field at 12 to 15 and the channel
  // byte at 17. Sixty bytes of filler make the file 78 bytes long, so a track at 62 lies inside
  // it.
  z = cat({z, be16(1), be32(0x2E), {0x00, 0x8F}, Bytes(60, 0x80)});
  TableRun r = read_table(z, 8);
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.table.track_pos[1], 62);
  EXPECT_EQ(r.table.channel_byte[1], 0x8F);
}

TEST(TrackTable, DamagedTablesAreRefused) {
  Bytes head = ZmdBuilder().build();
  head.resize(10);  // header, 0xFF at 8, padding
  // The count is read as signed 16 bits, so 0x8000 becomes -32768. Zero tracks are accepted, 80 is
  // the first count refused. With a count of 2 and one row the file ends at 18, just where the
  // second row would start. A section end of 0x7FFFFFFF has no next even offset within 32 bits,
  // and must still end in the message.
  const struct {
    Bytes bytes;
    int32_t end;
    int status;
    std::string message;
  } cases[] = {
      {cat({head, be16(0)}), 8, -1, ""},
      {cat({head, be16(0x8000)}), 8, 1, format_text(msg::kNegativeTrackCount, -32768)},
      {cat({head, be16(-1)}), 8, 1, format_text(msg::kNegativeTrackCount, -1)},
      {cat({head, be16(80)}), 8, 1, format_text(msg::kTooManyTracks, 80)},
      {cat({head, {0x00}}), 8, 1, msg::kBadTrackTable},  // count cut short
      {head, 8, 1, msg::kBadTrackTable},                 // no table at all
      {cat({head, be16(2), be32(0), {0, 9}}), 8, 1, msg::kBadTrackTable},  // second row missing
      {cat({head, be16(0)}), 0x7FFFFFFF, 1, msg::kBadTrackTable},         // section end far away
  };
  for (const auto& k : cases) {
    TableRun r = read_table(k.bytes, k.end);
    EXPECT_EQ(r.status, k.status) << k.message;
    EXPECT_EQ(r.messages, k.message);
  }
}

TEST(TrackTable, SeventyNineTracksAreAccepted) {
  ZmdBuilder b;
  // 79 is the highest count accepted, one below the 80 refused above.
  for (int k = 0; k < 79; ++k) b.track(9, {});
  TableRun r = read_table(b.build(), 8);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.table.count, 79);
}

TEST(TrackTable, TrackStartingOutsideTheFileIsEmpty) {
  ZmdBuilder b;
  b.track(9, note(60, 48, 40)).track(10, note(62, 48, 40)).track(11, note(64, 48, 40));
  Bytes z = b.build();
  int32_t size = static_cast<int32_t>(z.size());
  // Row 2 points past the end, row 3 before the start.
  Bytes past = be32(size - (12 + 6 + 4));
  // Row 2 starts at 18 and its offset field ends at 22, so size - 22 leads to exactly size, the
  // first position outside the file. Only the four offset bytes are replaced.
  std::copy(past.begin(), past.end(), z.begin() + 18);
  Bytes before = be32(-(12 + 12 + 4) - 1);
  // Row 3 starts at 24 and its field ends at 28; adding -29 gives -1, the nearest position before
  // the file.
  std::copy(before.begin(), before.end(), z.begin() + 24);
  TableRun r = read_table(z, 8);
  ASSERT_EQ(r.status, -1);
  // Both tracks are reported in row order, and reading goes on to the end of the table.
  EXPECT_EQ(r.messages, format_text(msg::kTrackOutsideFile, 2) + format_text(msg::kTrackOutsideFile, 3));
  EXPECT_EQ(r.table.track_pos[1], b.track_offset(0));
  EXPECT_EQ(r.table.track_pos[2], size);  // the first guard byte, 0xFF: the track ends at once
  EXPECT_EQ(r.table.track_pos[3], size);
  // Track 1 now ends at the end of the file, because its end is the corrected start of track 2.
  EXPECT_EQ(r.table.end_pos[1], size);
}

}  // namespace
