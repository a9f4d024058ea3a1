/*
 * Feeds MDD files, hexadecimal text that spells out MIDI exclusive messages, to read_mdd_file and
 * checks the bytes it appends to a conductor chunk. The cell passed by reference is the delta for
 * a file's messages and comes back changed for the next file. An MddFiles object carries the size
 * budget and the contents already read from call to call, so tests pass a fresh one unless they
 * check that sharing. Further tests cover how a stored name becomes a file name and how that file
 * is found beside the song, and the last one goes through the whole common section.
 */
#include "song/mdd_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "conductor_fixture.h"

using namespace kelvo::internal;

namespace {

using Events = std::vector<std::string>;

// Adds a temporary directory, where the song is said to lie, to the conductor fixture. The song
// file itself is not created; its path just tells the reader which directory to search.
class MddTest : public ConductorTest {
 protected:
  // Runs the reader on `content` saved as dir/TEST.MDD, appending to a fresh
  // conductor chunk; returns the appended bytes.
  Bytes read(const std::string& content, int32_t& cell, int32_t buffer_kb = 16) {
    dir.write("TEST.MDD", content);
    // Frees the tracked blocks of the run before, so a chunk writer made earlier must not be used
    // past this point and a new one is made below.
    restart();
    ChunkWriter w = new_chunk_writer(ctx, buffer_kb, "MTrk[0]");
    // The first 8 bytes are left for the chunk header, and the result is taken from behind them.
    w.pos = 8;
    status = -1;
    try {
      read_mdd_file(ctx, w, cell, "TEST", song_name().c_str(), fresh_files());
    } catch (const ConversionExit& e) {
      status = e.status;
      // A refused file and an empty one both give no bytes; callers tell them apart by status.
      return {};
    }
    return Bytes(w.buffer.data + 8, w.buffer.data + w.pos);
  }

  // The song the MDD files are looked for beside.
  std::string song_name() const { return dir.path() + "/SONG.ZMD"; }

  // The files of a new conversion.
  MddFiles& fresh_files() {
    // Resets the one member in place, so a reference from an earlier call sees the reset too.
    files = MddFiles{};
    return files;
  }

  TempDir dir;
  MddFiles files;
  int status = -1;
};

TEST_F(MddTest, HexadecimalTextBecomesExclusiveEvents) {
  struct Case {
    const char* what;
    // A number ends at a space or CR outside a comment, and its low eight bits count. A comment
    // does not end it: in "F7;end" the digits F7 stay pending, the next line's F0 makes them F7F0,
    // and the byte sent is F0. A message goes out when its F7 is complete, so one whose F7 is
    // still pending at the end of the file is dropped whole.
    std::string text;
    int32_t wait;
    Bytes out;
    int32_t cell;
  } cases[] = {
      {"one message, wait 10", "F0 41 10 42 12 40 00 7F 00 41 F7\r\n", 10,
       {0x0A, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, 10},
      {"two lines: the waits add up", "F0 41 F7\r\nF0 42 F7\r\n", 10,
       {0x0A, 0xF0, 0x02, 0x41, 0xF7, 0x0A, 0xF0, 0x02, 0x42, 0xF7}, 20},
      {"several messages on a line, one across lines", "F0 41 F7 F0 42\r\n43 F7\r\n", 3,
       {0x03, 0xF0, 0x02, 0x41, 0xF7, 0x03, 0xF0, 0x03, 0x42, 0x43, 0xF7}, 6},
      {"lower-case hexadecimal is a comment", "f0 41 f7\r\n", 10, {}, 0},
      {"comment after a number keeps it pending", "F0 41 F7;end\r\nF0 42 F7\r\n", 1,
       {0x01, 0xF0, 0x04, 0x41, 0xF0, 0x42, 0xF7}, 1},
      {"a number yields its low eight bits", "F0 141 1F7 ", 1, {0x01, 0xF0, 0x02, 0x41, 0xF7}, 1},
      {"LF neither separates nor ends a number", "F0 4\n1 F7\r\n", 1, {0x01, 0xF0, 0x02, 0x41, 0xF7}, 1},
      {"a tab starts a comment up to the CR", "F0 41 F7\t12\r\n", 1, {}, 0},
      {"last F7 without a separator is not sent", "F0 41 F7\r\nF0 42 F7", 1, {0x01, 0xF0, 0x02, 0x41, 0xF7}, 1},
      {"comment line between messages", "; setup\r\nF0 41 F7\r\n* end", 2, {0x02, 0xF0, 0x02, 0x41, 0xF7}, 2},
      {"a lone F7 is a message of its own", "F7 F0 41 F7\r\n", 1,
       {0x01, 0xF7, 0x00, 0x01, 0xF0, 0x02, 0x41, 0xF7}, 2},
      {"empty file", "", 10, {}, 0},
  };
  for (const Case& c : cases) {
    // Each message of a file gets the delta the cell held on entry, and the cell leaves as that
    // delta times the number of messages: 10 with two messages becomes 20, and with none 0.
    int32_t cell = c.wait;
    Bytes out = read(c.text, cell);
    ASSERT_EQ(status, -1) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
    EXPECT_EQ(cell, c.cell) << c.what;
    EXPECT_EQ(take_messages(), format(msg::kMddReading, (dir.path() + "/TEST.MDD").c_str())) << c.what;
  }
}

TEST_F(MddTest, RefusedFiles) {
  int32_t cell = 10;
  read("41 10 F7\r\n", cell);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(take_messages(), format(msg::kMddReading, (dir.path() + "/TEST.MDD").c_str()) +
                                 msg::kMddNotExclusive);

  restart();
  ChunkWriter w = new_chunk_writer(ctx, 16, "MTrk[0]");
  EXPECT_THROW(read_mdd_file(ctx, w, cell, "NONE", song_name().c_str(), fresh_files()), ConversionExit);
  EXPECT_EQ(take_messages(), format(msg::kMddNotFound, "NONE.MDD"));

  // A directory or a FIFO of that name is no MDD file (and a FIFO is not
  // waited for).
  std::string sub = dir.path() + "/SUB.MDD";
  mkdir(sub.c_str(), 0700);
  std::string fifo = dir.path() + "/PIPE.MDD";
  // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
  // check the file type first would hang this test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* name : {"SUB", "PIPE"}) {
    restart();
    w = new_chunk_writer(ctx, 16, "MTrk[0]");
    EXPECT_THROW(read_mdd_file(ctx, w, cell, name, song_name().c_str(), fresh_files()), ConversionExit);
    EXPECT_EQ(take_messages(), format(msg::kMddNotFound, (std::string(name) + ".MDD").c_str()));
  }

  // A name with a folder in it is not opened, wherever it leads: the file
  // exists, and the song gets "not found" with a warning that says why.
  dir.write("SECRET.MDD", "F0 41 F7\r\n");
  // The song lies one folder below SECRET.MDD, so that "../SECRET" would lead to a file that
  // exists; a refusal can then come only from the name, not from a missing file.
  std::filesystem::create_directory(dir.path() + "/songs");
  std::string nested = dir.path() + "/songs/SONG.ZMD";
  for (const std::string& stored : {dir.path() + "/SECRET", std::string("../SECRET"), std::string("..\\SECRET"),
                                    std::string("songs/../SECRET")}) {
    restart();
    w = new_chunk_writer(ctx, 16, "MTrk[0]");
    EXPECT_THROW(read_mdd_file(ctx, w, cell, stored.c_str(), nested.c_str(), fresh_files()), ConversionExit);
    std::string formed = stored + ".MDD";
    EXPECT_EQ(take_messages(), format(msg::kMddNameHasFolder, formed.c_str()) + format(msg::kMddNotFound, formed.c_str()))
        << stored;
  }
}

TEST_F(MddTest, TheFilesOfAConversionShareOneBudget) {
  // Files of 40 MiB that are one long comment: the first fits the budget,
  // the second does not; the first named again costs nothing.
  for (const char* name : {"/BIG1.MDD", "/BIG2.MDD"}) {
    std::string path = dir.path() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(ftruncate(fileno(f), int64_t{40} << 20), 0);
    std::fclose(f);
  }
  restart();
  // All three reads must share this object, since it holds the budget. The second read of BIG1
  // also tests the reuse: charged again, it would bring the total to 80 MiB, the same sum that
  // BIG2 is refused for.
  MddFiles& files = fresh_files();
  ChunkWriter w = new_chunk_writer(ctx, 16, "MTrk[0]");
  int32_t cell = 0;
  read_mdd_file(ctx, w, cell, "BIG1", song_name().c_str(), files);
  read_mdd_file(ctx, w, cell, "BIG1", song_name().c_str(), files);
  take_messages();
  EXPECT_THROW(read_mdd_file(ctx, w, cell, "BIG2", song_name().c_str(), files), ConversionExit);
  std::string big2 = dir.path() + "/BIG2.MDD";
  EXPECT_EQ(take_messages(), format(msg::kMddReading, big2.c_str()) + format(msg::kFileTooLarge, big2.c_str()));
}

// The extension starts at the last '.' behind the last slash or backslash, unless that '.' opens
// the name, and is replaced by .MDD. The limit of 75 characters applies after it is removed, so 75
// letters with a long extension fit while 76 letters without one do not.
TEST_F(MddTest, NameRule) {
  struct Case {
    std::string stored;
    bool fits;
    std::string name;
  } cases[] = {
      {"SETUP", true, "SETUP.MDD"},
      {"INIT.SYX", true, "INIT.MDD"},
      {"a.b.c", true, "a.b.MDD"},
      {".HIDDEN", true, ".HIDDEN.MDD"},  // a '.' in the first place is no extension
      {"DATA.V2\\SETUP", true, "DATA.V2\\SETUP.MDD"},
      {"data.v2/init.syx", true, "data.v2/init.MDD"},
      {"data/.rc", true, "data/.rc.MDD"},
      {std::string(75, 'N'), true, std::string(75, 'N') + ".MDD"},
      {std::string(76, 'N'), false, ""},
      {std::string(75, 'N') + ".LONGEXTENSION", true, std::string(75, 'N') + ".MDD"},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(mdd_file_name(c.stored.c_str(), name), c.fits) << c.stored;
    if (c.fits) {
      EXPECT_EQ(name, c.name) << c.stored;
    }
  }
  restart();
  ChunkWriter w = new_chunk_writer(ctx, 16, "MTrk[0]");
  int32_t cell = 0;
  std::string too_long(76, 'N');
  EXPECT_THROW(read_mdd_file(ctx, w, cell, too_long.c_str(), nullptr, fresh_files()), ConversionExit);
  EXPECT_EQ(take_messages(), format(msg::kMddNameTooLong, too_long.c_str()));
}

// The extension is replaced before the search, so "Setup.SYX" looks for Setup.MDD and matches
// setup.mdd. The message shows the name found on disk, not the one stored in the song.
TEST_F(MddTest, FoundInAnotherCaseAndBesideTheSource) {
  std::string lower = dir.write("setup.mdd", "F0 41 F7\r\n");
  std::string song = dir.path() + "/SONG.ZMD";
  struct Case {
    const char* what;
    std::string stored;
    const char* source;
    std::string opened;
  } cases[] = {
      {"other case, beside the source", "SETUP", song.c_str(), lower},
      {"other case and extension, beside the source", "Setup.SYX", song.c_str(), lower},
  };
  for (const Case& c : cases) {
    restart();
    ChunkWriter w = new_chunk_writer(ctx, 16, "MTrk[0]");
    w.pos = 8;
    int32_t cell = 7;
    read_mdd_file(ctx, w, cell, c.stored.c_str(), c.source, fresh_files());
    EXPECT_EQ(take_messages(), format(msg::kMddReading, c.opened.c_str())) << c.what;
    EXPECT_EQ(Bytes(w.buffer.data + 8, w.buffer.data + w.pos), (Bytes{0x07, 0xF0, 0x02, 0x41, 0xF7})) << c.what;
  }
  restart();
  ChunkWriter w = new_chunk_writer(ctx, 16, "MTrk[0]");
  int32_t cell = 7;
  EXPECT_THROW(read_mdd_file(ctx, w, cell, "KELVO_NO_SUCH_SETUP", song.c_str(), fresh_files()), ConversionExit);
}

TEST_F(MddTest, SecondBytesOfDoubleByteCharactersKeepTheirCase) {
  // The kanji of the name key has an 'y' as its second byte; with 'Y' it
  // would be another character, not the same name in another case.
  std::string kanji = std::string(msg::kSigKeyName).substr(0, 2);
  ASSERT_EQ(kanji[1], 'y');
  std::string other = kanji;
  other[1] = 'Y';
  std::string file = dir.write(kanji + "SONG.MDD", "F0 41 F7\r\n");
  restart();
  ChunkWriter w = new_chunk_writer(ctx, 16, "MTrk[0]");
  int32_t cell = 1;
  // The single-byte letters differ in case and still match, which shows that the lookup below
  // fails because of the character's second byte alone.
  read_mdd_file(ctx, w, cell, (kanji + "song").c_str(), song_name().c_str(), fresh_files());
  EXPECT_EQ(take_messages(), format(msg::kMddReading, file.c_str()));
  EXPECT_THROW(read_mdd_file(ctx, w, cell, (other + "SONG").c_str(), song_name().c_str(), fresh_files()),
               ConversionExit);
}

TEST_F(MddTest, ManyMessagesGrowTheConductorBuffer) {
  std::string text;
  Bytes expected;
  for (int i = 0; i < 3000; ++i) {
    text += "F0 41 10 42 12 40 00 7F 00 41 F7\r\n";
    expected.insert(expected.end(), {0x05, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
  }
  // One long message, larger than the growth margin.
  text += "F0";
  // The length counts the 50000 data bytes and the F7: 50001 = 3 * 16384 + 6 * 128 + 81, written
  // as 83 86 51.
  expected.insert(expected.end(), {0x05, 0xF0, 0x83, 0x86, 0x51});
  for (int i = 0; i < 50000; ++i) {
    text += " 11";
    expected.push_back(0x11);
  }
  text += " F7\r\n";
  expected.push_back(0xF7);
  int32_t cell = 5;
  Bytes out = read(text, cell, 1);
  ASSERT_EQ(status, -1);
  EXPECT_EQ(out, expected);
  // 3000 short messages and the long one, each at delta 5.
  EXPECT_EQ(cell, 5 * 3001);
}

TEST_F(MddTest, CommonSectionCommandUsesAndLeavesTheCell) {
  dir.write("A.MDD", "F0 41 F7\r\nF0 42 F7\r\n");
  dir.write("B.MDD", "F0 43 F7\r\n");
  // The stored name B.SYX opens B.MDD. Since B has one message, it leaves the cell as A left it.
  Bytes section = cat({{0x62}, text_bytes("A"), {0x62}, text_bytes("B.SYX")});
  struct Case {
    int32_t wait;
    Events events;
    int32_t start_offset;
  } cases[] = {
      // No -X: the wait becomes 10; file A leaves 20, which file B uses.
      {0, {"10 SysEx 41 F7", "20 SysEx 42 F7", "40 SysEx 43 F7", "40 End"}, 192},
      // -X5: the MDD time (5 + 5, then 10) is added to nothing else sent.
      {5, {"5 SysEx 41 F7", "10 SysEx 42 F7", "20 SysEx 43 F7", "20 End"}, 192},
  };
  for (const Case& c : cases) {
    CommonSetup s;
    s.wait = c.wait;
    // The setup keeps a bare pointer, so the string needs a name here; a temporary would be gone
    // before the run.
    const std::string song = song_name();
    s.source_name = song.c_str();
    CommonRun r = run_section(section, s);
    ASSERT_EQ(r.status, -1) << r.messages;
    EXPECT_EQ(r.events, c.events);
    EXPECT_EQ(r.start_offset, c.start_offset);
  }
}

}  // namespace
