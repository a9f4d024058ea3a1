// The report's two forms: quoting and escaping, and whole reports read back.
#include "program/batch_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captured_context.h"
#include "report_reader.h"

using namespace kelvo::internal;

namespace {

using report_reader::Json;
using report_reader::JsonParser;

// A comma, a quote, CR or LF forces quotes around the field, and inner quotes are doubled. An
// empty field and a tab stay bare.
TEST(BatchReport, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"tab\tstays", "tab\tstays"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
}

TEST(BatchReport, JsonStringsEscapeWhatJsonForbidsAndKeepUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"曲名", "\"曲名\""},
      {"\xF0\x9F\x8E\xB5", "\"\xF0\x9F\x8E\xB5\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_string(c.in), c.out) << c.in;
    // Reading the text back shows that the escapes also decode to the original bytes, not just
    // that they look as expected.
    Json back;
    ASSERT_TRUE(JsonParser(json_string(c.in)).parse(back)) << c.in;
    EXPECT_EQ(back.text, c.in);
  }
}

// Each bad byte gets a replacement of its own, rather than one per broken sequence: the surrogate
// ED A0 80 gives three, F4 90 80 80 gives four, and the cut-off E3 81 gives two. Good characters
// around them are kept.
TEST(BatchReport, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  // U+FFFD in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"code page 932 text", "\x8B\xC8", r + r},
      {"overlong slash", "\xC0\xAF", r + r},
      {"surrogate", "a\xED\xA0\x80z", "a" + r + r + r + "z"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"cut short", "ok\xE3\x81", "ok" + r + r},
      {"stray continuation", "\x80x", r + "x"},
      {"good three bytes", "\xE3\x81\x82", "\xE3\x81\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_utf8(c.in), c.out) << c.what;
}

// A converted song with one warning whose texts hold commas, quotes, a tab, a backslash and
// Japanese, so both report forms must escape and decode. first_line, messages and the names under
// facts are in code page 932, while first_message, title and the names in `tracks` are already
// UTF-8.
SongRecord tricky_record() {
  SongRecord r;
  r.source = "dir, with \"quotes\"/曲.zmd";
  r.destination = "dir, with \"quotes\"/曲.MID";
  r.status = 0;
  r.warnings = 1;
  r.first_line = cp932("Warning: 警告です");
  r.first_message = "Warning: 警告です";
  r.messages = cp932("一行目\n\"二行目\"\tと\\\n");
  r.title = "題名, その\"一\"";
  r.facts.title = cp932(r.title);
  r.length_seconds = 12.3456;
  // Indexed by track number: slot 1 belongs to the MIDI track and slot 2 to the FM track listed in
  // r.tracks below, so three slots are needed.
  r.facts.tracks.resize(3);
  r.facts.tracks[1].name = cp932("ピアノ");
  r.facts.tracks[1].notes = 7;
  // Bits 0 and 2, which the JSON report lists as channels 1 and 3.
  r.facts.tracks[1].channels = 0x5;
  r.tracks = {{kelvo::TrackKind::kMidi, 1, true, "ピアノ", 7}, {kelvo::TrackKind::kFm, 2, false, "", 0}};
  r.side_files = {{"dir/SETUP.MDD", true, false}};
  r.midi_bytes = 1234;
  return r;
}

TEST(BatchReport, CsvReportReadsBackRecordForRecord) {
  SongRecord good = tricky_record();
  SongRecord failed;
  failed.source = "bad.zmd";
  failed.status = 4;
  failed.first_line = "bad.zmd\tError: read error.";
  failed.first_message = failed.first_line;
  std::string text = csv_report({&good, &failed}, ReportSettings{});
  bool ok = false;
  auto rows = report_reader::read_csv(text, ok);
  ASSERT_TRUE(ok) << text;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"source", "destination", "result", "status", "warnings", "first_message",
                                               "title", "tracks_converted", "tracks_skipped", "length_seconds",
                                               "midi_bytes", "seconds", "source_bytes"}));
  // Status 0 with a warning reads "warnings". One track is converted and one skipped, 12.3456 s is
  // rounded to three decimals, and the unset run time is written with four. The last column is
  // empty because the source name is valid UTF-8.
  EXPECT_EQ(rows[1], (std::vector<std::string>{good.source, good.destination, "warnings", "0", "1", "Warning: 警告です",
                                               "題名, その\"一\"", "1", "1", "12.346", "1234", "0.0000", ""}));
  EXPECT_EQ(rows[2][2], "failed");
  EXPECT_EQ(rows[2][3], "4");
  EXPECT_EQ(rows[2][5], failed.first_line);
}

// Once cleaned, both bad names would read the same, with one replacement character in place of FF
// or FE. source_bytes therefore carries the raw name in base64: "bad" gives YmFk, then FF 2E 7A
// gives /y56 where FE 2E 7A gives /i56.
TEST(BatchReport, NamesThatAreNotUtf8StayApartAndCanBeRecovered) {
  SongRecord ff, fe, plain;
  ff.source = "bad\xff.zmd";
  fe.source = "bad\xfe.zmd";
  plain.source = "good.zmd";
  Json back;
  ASSERT_TRUE(JsonParser(json_report({&ff, &fe, &plain}, ReportSettings{}, BatchTotals{})).parse(back));
  const std::vector<Json>& songs = back["songs"].items;
  ASSERT_EQ(songs.size(), 3u);
  EXPECT_EQ(songs[0]["source_bytes"].text, "YmFk/y56bWQ=");
  EXPECT_EQ(songs[1]["source_bytes"].text, "YmFk/i56bWQ=");
  // JSON leaves the field out for a valid name; CSV must keep its column, so there it is empty.
  EXPECT_EQ(songs[2].fields.count("source_bytes"), 0u);
  bool ok = false;
  auto rows = report_reader::read_csv(csv_report({&ff, &plain}, ReportSettings{}), ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rows[1].back(), "YmFk/y56bWQ=");
  EXPECT_EQ(rows[2].back(), "");
}

TEST(BatchReport, JsonReportHoldsTracksFilesAndEveryMessage) {
  SongRecord good = tricky_record();
  // Messages already in UTF-8 are taken as they are.
  SongRecord utf8 = good;
  // This record is reported with the encoding set to UTF-8; decoding it as code page 932 would
  // garble the text. The copy keeps its warning count of 1, so the "failed" expected below also
  // shows that a nonzero status outranks warnings.
  utf8.messages = "Error: 曲\n";
  utf8.status = 1;
  ReportSettings cp932_style;
  Json back;
  ASSERT_TRUE(JsonParser(json_report({&good}, cp932_style, add_up({&good}, 1, 0))).parse(back));
  ASSERT_EQ(back["songs"].items.size(), 1u);
  const Json& song = back["songs"].items[0];
  EXPECT_EQ(song["source"].text, good.source);
  EXPECT_EQ(song["result"].text, "warnings");
  EXPECT_EQ(song["status"].number, 0);
  EXPECT_EQ(song["title"].text, "題名, その\"一\"");
  EXPECT_EQ(song["length_seconds"].number, 12.346);
  EXPECT_EQ(song["messages"].text, "一行目\n\"二行目\"\tと\\\n");
  ASSERT_EQ(song["tracks"].items.size(), 2u);
  EXPECT_EQ(song["tracks"].items[0]["kind"].text, "MIDI");
  EXPECT_EQ(song["tracks"].items[0]["name"].text, "ピアノ");
  EXPECT_EQ(song["tracks"].items[0]["notes"].number, 7);
  ASSERT_EQ(song["tracks"].items[0]["midi_channels"].items.size(), 2u);
  EXPECT_EQ(song["tracks"].items[0]["midi_channels"].items[1].number, 3);
  EXPECT_EQ(song["tracks"].items[1]["kind"].text, "FM");
  EXPECT_FALSE(song["tracks"].items[1]["converted"].boolean);
  EXPECT_EQ(song["side_files"].items[0]["kind"].text, "MDD");

  ReportSettings utf8_style;
  utf8_style.style.encoding = TextEncoding::kUtf8;
  // `back` still holds the previous report, so it is emptied before being parsed into again.
  ASSERT_TRUE(JsonParser(json_report({&utf8}, utf8_style, add_up({&utf8}, 1, 0))).parse(back = Json{}));
  EXPECT_EQ(back["songs"].items[0]["messages"].text, "Error: 曲\n");
  EXPECT_EQ(back["songs"].items[0]["result"].text, "failed");
  // No songs: still one value.
  ASSERT_TRUE(JsonParser(json_report({}, cp932_style, add_up({}, 0, 0))).parse(back = Json{}));
  EXPECT_TRUE(back["songs"].items.empty());
  EXPECT_EQ(back["totals"]["found"].number, 0);
}

// The totals count what the songs' records say; songs never started (an
// interrupted run) are found but neither converted nor failed.
TEST(BatchReport, JsonTotalsAddUpTheSongs) {
  // Of 5 songs found, 3 have records: two converted, one of them with a warning, and one failed.
  // The other 2 were never started. The bytes add up to 1234 + 100 + 0 = 1334.
  SongRecord warned = tricky_record();
  SongRecord clean = tricky_record();
  clean.warnings = 0;
  clean.midi_bytes = 100;
  SongRecord failed;
  failed.status = 1;
  failed.midi_bytes = 0;
  std::vector<const SongRecord*> songs = {&warned, &clean, &failed};
  Json back;
  ASSERT_TRUE(JsonParser(json_report(songs, ReportSettings{}, add_up(songs, 5, 1.5))).parse(back));
  const Json& t = back["totals"];
  EXPECT_EQ(t["found"].number, 5);
  EXPECT_EQ(t["converted"].number, 2);
  EXPECT_EQ(t["warnings"].number, 1);
  EXPECT_EQ(t["failed"].number, 1);
  EXPECT_EQ(t["midi_bytes"].number, 1334);
  EXPECT_EQ(t["seconds"].number, 1.5);
}

// Only an ending of ".csv", in any case, selects CSV. Everything else falls back to JSON,
// including "-" and a bare "csv" without the dot.
TEST(BatchReport, FormatFollowsTheNamesEnding) {
  EXPECT_EQ(report_format("songs.csv"), ReportFormat::kCsv);
  EXPECT_EQ(report_format("SONGS.CSV"), ReportFormat::kCsv);
  EXPECT_EQ(report_format("songs.json"), ReportFormat::kJson);
  EXPECT_EQ(report_format("-"), ReportFormat::kJson);
  EXPECT_EQ(report_format("csv"), ReportFormat::kJson);
}

}  // namespace
