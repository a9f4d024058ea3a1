/*
 * Makes the texts for a run over many songs: formatted messages, times, song texts in the output's
 * encoding and track kinds.
 */
#include "program/batch_text.h"

#include <cstdarg>
#include <cmath>
#include <cstdio>

#include "base/cp932_utf8.h"
#include "base/report.h"

namespace kelvo::internal {

std::string styled(const MessageStyle& style, const char* message, ...) {
  va_list args;
  va_start(args, message);
  std::string out = format_args(message_in(message, style.language, style.encoding), args);
  va_end(args);
  return out;
}

std::string clock_time(double seconds) {
  // Rounding comes before the choice of form, so 3599.6 becomes 3600 and prints as "1:00:00", not
  // "60:00"; negative times count as 0.
  long s = seconds > 0 ? std::lround(seconds) : 0;
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

std::string song_text_in(const MessageStyle& style, const std::string& text, bool text_is_utf8) {
  // Only code page 932 text bound for UTF-8 output is converted; other text passes through byte
  // for byte.
  if (style.encoding == TextEncoding::kUtf8 && !text_is_utf8) return cp932_to_utf8(text);
  return text;
}

const char* track_kind_name(kelvo::TrackKind kind) {
  switch (kind) {
    case kelvo::TrackKind::kMidi:
      return "MIDI";
    case kelvo::TrackKind::kFm:
      return "FM";
    case kelvo::TrackKind::kAdpcm:
      return "ADPCM";
  }
  return "";
}

}  // namespace kelvo::internal
