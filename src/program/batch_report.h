// The report of a run over many songs: one record per song, in UTF-8, as
// CSV (RFC 4180, with a header row) or as JSON.
#pragma once

#include <string>
#include <vector>

#include "program/batch_convert.h"

namespace kelvo::internal {

struct ReportSettings {
  MessageStyle style;           // the encoding the records' messages are in
  bool meta_text_utf8 = false;  // the songs' texts are UTF-8 already
};

enum class ReportFormat { kCsv, kJson };

// What a run over many songs adds up to: the songs found, those converted
// (with warnings or not), those with warnings, those failed, the MIDI bytes
// written and the run's time. Songs not started (Ctrl-C) are found but
// neither converted nor failed.
struct BatchTotals {
  int found = 0;
  int converted = 0;
  int warnings = 0;
  int failed = 0;
  long long midi_bytes = 0;
  double seconds = 0;
};
BatchTotals add_up(const std::vector<const SongRecord*>& songs, size_t found, double seconds);

// CSV for a name that ends in ".csv" in any letter case, JSON otherwise.
ReportFormat report_format(const std::string& name);

std::string csv_report(const std::vector<const SongRecord*>& songs, const ReportSettings& settings);
// The JSON form also holds each song's tracks, side files and messages, and
// the totals.
std::string json_report(const std::vector<const SongRecord*>& songs, const ReportSettings& settings,
                        const BatchTotals& totals);

// The text with every byte that is not part of a UTF-8 character replaced
// by U+FFFD.
std::string clean_utf8(const std::string& text);

// The text quoted as a CSV field when it needs quoting (a comma, a quote, a
// line break), as it is otherwise.
std::string csv_field(const std::string& text);
// The text as a JSON string, quotes included, its bytes cleaned to UTF-8.
std::string json_string(const std::string& text);

// The words the report uses for a result: "converted", "warnings", "failed".
const char* result_word(SongResult result);

}  // namespace kelvo::internal
