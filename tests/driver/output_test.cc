/*
 * Checks the 14-byte MThd header and the length check of the file writer. A chunk whose stored
 * length disagrees with its block ends with status 1 before the output file exists; the same call
 * with two matching chunks then writes it.
 */
#include "driver/output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "captured_context.h"
#include "base/messages.h"

using namespace kelvo::internal;

namespace {

TEST(BuildMthd, FormatOneHeader) {
  uint8_t h[kMthdBytes];
  // The count 4 lands in bytes 10 and 11, and 192 / 4 = 48 (0x30) in bytes 12 and 13, high byte
  // first.
  build_mthd(h, 4, 192 / 4);
  EXPECT_EQ(std::vector<uint8_t>(h, h + kMthdBytes),
            (std::vector<uint8_t>{0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 4, 0x00, 0x30}));
  build_mthd(h, 80, 480 / 4);
  EXPECT_EQ(h[11], 80);
  EXPECT_EQ(h[12], 0x00);
  EXPECT_EQ(h[13], 120);
}

TEST(WriteMidiFile, ChunkLongerThanItsBlockIsRefusedBeforeOpening) {
  char tmpl[] = "/tmp/kelvo_output_XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  std::string name = (dir / "out.MID").string();
  uint8_t header[kMthdBytes];
  build_mthd(header, 2, 48);
  uint8_t good[12] = {'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
  // The length field says 5, but 12 bytes less the 8 of type and length leave 4.
  uint8_t bad[12] = {'M', 'T', 'r', 'k', 0, 0, 0, 5, 0, 0xFF, 0x2F, 0};
  TrackBuffer chunks[2] = {{good, 12}, {bad, 12}};
  CapturedContext c;
  EXPECT_EQ(c.status_of([&] { write_midi_file(c.ctx, name.c_str(), header, chunks, 1); }), 1);
  EXPECT_EQ(c.messages(), format_text(msg::kChunkLengthBroken, 1));
  EXPECT_FALSE(std::filesystem::exists(name));

  chunks[1] = TrackBuffer{good, 12};
  EXPECT_EQ(c.status_of([&] { write_midi_file(c.ctx, name.c_str(), header, chunks, 1); }), -1);
  EXPECT_EQ(std::filesystem::file_size(name), 14u + 24u);
  std::filesystem::remove_all(dir);
}

}  // namespace
