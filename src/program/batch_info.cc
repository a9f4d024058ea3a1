/*
 * Builds the --info text of one finished song by appending styled lines to a single string. The
 * path, result and first message come first, then title, length and tracks when the status is 0,
 * and the side files last. Song texts pass through in_style, whose raw bytes come from the
 * record's facts; convert_song fills those only when its settings ask it to describe.
 */
#include "program/batch_info.h"

#include "program/batch_text.h"

namespace kelvo::internal {

const char* result_text(SongResult result) {
  switch (result) {
    case SongResult::kConverted:
      return msg::kBatchConverted;
    case SongResult::kWarnings:
      return msg::kBatchWarnings;
    case SongResult::kFailed:
      return msg::kBatchFailed;
    case SongResult::kCancelled:
      return msg::kBatchCancelled;
  }
  return "";
}

namespace {

// A text of the song in the style: UTF-8 as the conversion gives it, or in
// code page 932 the bytes the MIDI file holds, which a round trip through
// UTF-8 would not always give back.
std::string in_style(const MessageStyle& style, const std::string& utf8, const std::string& bytes, bool meta_text_utf8) {
  if (style.encoding == TextEncoding::kUtf8) return utf8;
  return song_text_in(style, bytes, meta_text_utf8);
}

}  // namespace

std::string info_text(const SongRecord& song, const MessageStyle& style, bool meta_text_utf8, bool signature_named) {
  std::string out = styled(style, msg::kInfoSong, song.source.c_str());
  std::string result = message_in(result_text(song.result()), style.language, style.encoding);
  out += styled(style, msg::kInfoResult, result.c_str(), song.status);
  // first_line is already in the style's encoding; first_message is UTF-8 and could mix two
  // encodings in one output.
  if (!song.first_line.empty()) out += styled(style, msg::kInfoMessage, song.first_line.c_str());
  if (song.status == 0) {
    out += styled(style, msg::kInfoTitle, in_style(style, song.title, song.facts.title, meta_text_utf8).c_str());
    out += styled(style, msg::kInfoLength, clock_time(song.length_seconds).c_str(),
                  static_cast<unsigned long long>(song.length_ticks));
  }
  // convert_bytes keeps the tracks of a failed song too, so the status is tested again. Skipped
  // tracks still take a number: k = 2 prints as 3 whatever came before.
  for (size_t k = 0; song.status == 0 && k < song.tracks.size(); ++k) {
    const kelvo::TrackSource& t = song.tracks[k];
    int number = static_cast<int>(k) + 1;
    if (!t.converted) {
      out += styled(style, msg::kInfoTrackSkipped, number, track_kind_name(t.kind), t.channel);
      continue;
    }
    // ZMD track k is MIDI chunk k + 1.
    bool described = k + 1 < song.facts.tracks.size();
    const std::string bytes = described ? song.facts.tracks[k + 1].name : std::string();
    out += styled(style, msg::kInfoTrack, number, track_kind_name(t.kind), t.channel, t.notes,
                  in_style(style, t.name, bytes, meta_text_utf8).c_str());
  }
  for (const SideFile& f : song.side_files) {
    const char* kind = f.mdd ? "MDD" : "signature";
    // Only a signature file nobody named gets the line without a path; a missing MDD file is shown
    // with its path.
    if (!f.found && !f.mdd && !signature_named) {
      out += styled(style, msg::kInfoFileNone, kind);
      continue;
    }
    out += styled(style, f.found ? msg::kInfoFileUsed : msg::kInfoFileMissed, kind, f.path.c_str());
  }
  return out;
}

}  // namespace kelvo::internal
