// The texts of a run over many songs, in the program's message style.
#pragma once

#include <string>

#include "base/messages.h"
#include "kelvo/kelvo.h"

namespace kelvo::internal {

// The message (msg::kName) in the style, formatted like printf.
std::string styled(const MessageStyle& style, const char* message, ...) __attribute__((format(printf, 2, 3)));

// A stretch of time as "m:ss" ("h:mm:ss" from an hour on).
std::string clock_time(double seconds);

// Text from a song (its title, a track name) in the style's encoding: the
// song's code page 932, or UTF-8 when --meta-text=utf-8 wrote it so.
std::string song_text_in(const MessageStyle& style, const std::string& text, bool text_is_utf8);

// "MIDI", "FM" or "ADPCM", in every language.
const char* track_kind_name(kelvo::TrackKind kind);

}  // namespace kelvo::internal
