#include "song/signature_file.h"

#include <sys/stat.h>

#include "conductor_fixture.h"

using namespace kelvo::internal;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

const std::string kName = msg::kSigKeyName;
const std::string kCopy = msg::kSigKeyCopyright;
const std::string kTime = msg::kSigKeyTime;
const std::string kKey = msg::kSigKeyKey;

class SignatureFileTest : public ConductorTest {
 protected:
  void SetUp() override {
    ConductorTest::SetUp();
    fresh();
  }

  // Empty tables on a fresh state, as the driver hands them over.
  void fresh() {
    restart();
    for (int i = kInstrumentSlots - 1; i >= 0; --i) {
      names.slots[i] = static_cast<char*>(tracked_alloc(ctx, kInstrumentNameBytes, "instname[i]"));
      names.slots[i][0] = '\0';
    }
    list = SignatureList{};
    copyright = CopyrightText{};
  }

  // Saves `content` as dir/<file> and reads it as the -g name dir/<given>;
  // returns the messages after the reading notice.
  std::string read(const std::string& content, const std::string& file = "song.sig",
                   const std::string& given = "song") {
    std::string path = dir.write(file, content);
    ConversionOptions options;
    std::string g = dir.path() + "/" + given;
    std::strcpy(options.signature_name, g.c_str());
    status = -1;
    try {
      read_signature_file(ctx, options, names, list, copyright);
    } catch (const ConversionExit& e) {
      status = e.status;
    }
    std::string m = take_messages();
    std::string notice = format(msg::kSigReading, path.c_str());
    EXPECT_EQ(m.substr(0, notice.size()), notice);
    return m.substr(std::min(notice.size(), m.size()));
  }

  TempDir dir;
  InstrumentNameTable names;
  SignatureList list;
  CopyrightText copyright;
  int status = -1;
};

TEST_F(SignatureFileTest, TimeAndKeyItems) {
  const std::string TE = msg::kSigTimeFormatError, KE = msg::kSigKeyFormatError;
  struct Case {
    std::string line;
    Pairs pairs;
    std::string messages;
  } cases[] = {
      {kTime + "4/4, 9=3/4", {{1, 0x2082}, {9, 0x2062}}, ""},
      {kTime + "6=6/8", {{6, 0x20C3}}, ""},
      {kTime + "2=2/1", {{2, 0x2040}}, ""},
      {kTime + " 2 =\t3 / 4 ", {{2, 0x2062}}, ""},
      // Only spaces may stand between a barred numerator and its '/'; at the
      // tab the item is refused and "/4" is read as the next item.
      {kTime + "2=3\t/4", {{1, 0x2002}}, TE},
      {kTime + "3=4-4", {}, TE + TE},
      {kTime + "4/4,", {{1, 0x2082}}, TE},
      {kTime + "=3/4", {{0, 0x2062}}, ""},
      {kTime + "256/4", {}, msg::kSigTimeOutOfRange},
      {kTime + "255/2147483648", {{1, 0x3FFF}}, ""},
      {kTime + "2/4294967296, 5=3/4", {{5, 0x2062}}, msg::kSigTimeOutOfRange},
      {kTime + "40000=3/4, 32767=3/4", {{32767, 0x2062}}, msg::kSigBarTooLarge},
      {kKey + "C, 17=Am", {{1, 14}, {17, 15}}, ""},
      {kKey + "Bb,F#m, Ebm ,CG", {{1, 10}, {1, 21}, {1, 3}, {1, 16}}, ""},
      {kKey + "Dbm", {{1, -24577}}, msg::kSigKeyUnsupported},
      {kKey + "5= G", {{5, 14}}, KE + KE},
      {kKey + "40000=A, 2=E", {{2, 22}}, msg::kSigBarTooLarge},
      {kKey + ",", {}, KE + KE},
  };
  for (const Case& c : cases) {
    fresh();
    EXPECT_EQ(read(crlf_lines({c.line})), c.messages) << c.line;
    EXPECT_EQ(signature_pairs(list), c.pairs) << c.line;
  }
}

TEST_F(SignatureFileTest, CommentsBlanksAndLineEnds) {
  std::string text = crlf_lines({"* " + kTime + "4/4", "# " + kKey + "G", "/" + kName + "x", "",
                                 "unknown line", " \t" + kTime + "3/4"});
  text += kKey + "D\n";  // LF alone ends a line too
  EXPECT_EQ(read(text), "");
  EXPECT_EQ(signature_pairs(list), (Pairs{{1, 0x2062}, {1, 18}}));
  EXPECT_STREQ(names.slots[0], "");
}

TEST_F(SignatureFileTest, TrackNames) {
  std::string long_name(300, 'n');
  std::string text = crlf_lines({kName + "Piano", kName + " Strings  ", kName + long_name,
                                 kName + std::string(600, 'y'), kName + "Bass"});
  text += kName + "Last";  // no line end
  std::string m = read(text);
  EXPECT_STREQ(names.slots[0], "Piano");
  EXPECT_STREQ(names.slots[1], " Strings  ");
  EXPECT_EQ(std::string(names.slots[2]), long_name.substr(0, 255));
  // The over-long line comes in pieces; its first piece has no line end.
  EXPECT_STREQ(names.slots[3], "Bass");
  EXPECT_STREQ(names.slots[4], "");
  std::string piece = (kName + std::string(600, 'y')).substr(0, 511);
  EXPECT_EQ(m, format(msg::kSigDataFormatError, piece.c_str()) +
                   format(msg::kSigDataFormatError, (kName + "Last").c_str()));
}

TEST_F(SignatureFileTest, NulByteEndsTheTextOfItsLine) {
  // What follows a NUL byte up to the line end is not seen: the line has no
  // end then. The next line is read as usual.
  std::string text = kName + "Pi" + std::string(1, '\0') + "ano\r\n" + kName + "Bass\r\n";
  std::string m = read(text);
  EXPECT_STREQ(names.slots[0], "Bass");
  EXPECT_EQ(m, format(msg::kSigDataFormatError, (kName + "Pi").c_str()));
}

TEST_F(SignatureFileTest, AtMostEightyNames) {
  for (int total : {80, 82}) {
    fresh();
    std::vector<std::string> lines;
    for (int i = 1; i <= total; ++i) lines.push_back(kName + "track" + std::to_string(i));
    std::string m = read(crlf_lines(lines));
    std::string too_many = format(msg::kSigTooManyNames, (dir.path() + "/song.sig").c_str());
    std::string expected;
    for (int i = 80; i <= total; ++i) expected += too_many;
    EXPECT_EQ(m, expected) << total;
    EXPECT_STREQ(names.slots[0], "track1");
    EXPECT_STREQ(names.slots[79], "track80");
  }
}

TEST_F(SignatureFileTest, Copyright) {
  std::string m = read(crlf_lines({kCopy + "(C) first", kCopy + std::string(150, 'c')}) + kCopy + "unended");
  EXPECT_EQ(std::string(copyright.text), std::string(100, 'c'));
  EXPECT_EQ(m, format(msg::kSigDataFormatError, (kCopy + "unended").c_str()));
}

TEST_F(SignatureFileTest, FiftyPairsAtMost) {
  std::string items;
  for (int bar = 1; bar <= 50; ++bar) {
    if (bar > 1) items += ",";
    items += std::to_string(bar);
    items += "=4/4";
  }
  // The refused item's parsing stops at its '/' (or its first letter); what
  // follows is read as another item.
  std::string m = read(crlf_lines({kTime + items, kTime + "3/4", kKey + "C"}));
  EXPECT_EQ(m, std::string(msg::kSigTooManySettings) + msg::kSigTimeFormatError + msg::kSigTooManySettings +
                   msg::kSigKeyFormatError);
  Pairs pairs = signature_pairs(list);
  ASSERT_EQ(pairs.size(), 50u);
  EXPECT_EQ(pairs.back(), (std::pair<int, int>{50, 0x2082}));
  EXPECT_EQ(list.words[100], -1);
}

TEST_F(SignatureFileTest, FileNameRule) {
  struct Case {
    const char* given;
    const char* input;
    const char* name;
  } cases[] = {
      {"mysig", "song.ZMD", "mysig.sig"}, {"a.b.c", "song.ZMD", "a.b.sig"}, {"", "song.ZMD", "song.sig"},
      {"", "dir/song", "dir/song.sig"},   {".hidden", "", ".hidden.sig"},
      {"", "build.v2/tune", "build.v2/tune.sig"}, {"", "build.v2/tune.zmd", "build.v2/tune.sig"},
      {"../sigs.d/mine", "song.ZMD", "../sigs.d/mine.sig"}, {"", "dir/.hidden", "dir/.hidden.sig"},
  };
  for (const Case& c : cases) {
    ConversionOptions o;
    std::strcpy(o.signature_name, c.given);
    std::strcpy(o.input_name, c.input);
    EXPECT_EQ(signature_file_name(o), c.name) << c.given << " " << c.input;
  }
}

TEST_F(SignatureFileTest, FoundInAnotherCase) {
  EXPECT_EQ(read(crlf_lines({kTime + "3/4"}), "SONG.SIG", "song"), "");
  EXPECT_EQ(signature_pairs(list), (Pairs{{1, 0x2062}}));
}

TEST_F(SignatureFileTest, MissingFileIsNoError) {
  ConversionOptions options;
  std::strcpy(options.signature_name, (dir.path() + "/none").c_str());
  read_signature_file(ctx, options, names, list, copyright);
  EXPECT_EQ(take_messages(), "");
  EXPECT_EQ(list.words[0], -1);
}

// A directory or a FIFO of the name is no signature file: the conversion
// goes on without one, as when there is none (a FIFO is not waited for).
TEST_F(SignatureFileTest, OnlyARegularFileIsASignatureFile) {
  std::string sub = dir.path() + "/rd.sig";
  mkdir(sub.c_str(), 0700);
  std::string fifo = dir.path() + "/pipe.sig";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* name : {"/rd", "/pipe"}) {
    ConversionOptions options;
    std::strcpy(options.signature_name, (dir.path() + name).c_str());
    read_signature_file(ctx, options, names, list, copyright);
    EXPECT_EQ(take_messages(), "") << name;
    EXPECT_EQ(list.words[0], -1) << name;
  }
}

}  // namespace
