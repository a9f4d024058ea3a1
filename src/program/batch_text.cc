#include "program/batch_text.h"

#include <cstdarg>
#include <cmath>
#include <cstdio>

#include "base/cp932_utf8.h"

namespace kelvo::internal {

std::string styled(const MessageStyle& style, const char* message, ...) {
  const char* format = message_in(message, style.language, style.encoding);
  va_list args;
  va_start(args, message);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

std::string clock_time(double seconds) {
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
  if (style.encoding == TextEncoding::kUtf8 && !text_is_utf8) return cp932_to_utf8(text);
  return text;
}

std::string song_text_utf8(const std::string& text, bool text_is_utf8) {
  return text_is_utf8 ? text : cp932_to_utf8(text);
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
