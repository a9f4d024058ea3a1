/*
 * Builds the text for one song by appending one styled message after another to a single string.
 * The song's status gates the middle part: with a nonzero status the title, length and track lines
 * are left out, while the result, the first message and the side files are still listed.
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
  }
  return "";
}

std::string info_text(const SongRecord& song, const MessageStyle& style, bool meta_text_utf8) {
  std::string out = styled(style, msg::kInfoSong, song.source.c_str());
  // Translated here because styled looks up only the message itself and inserts its arguments as
  // they come.
  std::string result = message_in(result_text(song.result()), style.language, style.encoding);
  out += styled(style, msg::kInfoResult, result.c_str(), song.status);
  if (!song.first_line.empty()) out += styled(style, msg::kInfoMessage, song.first_line.c_str());
  if (song.status == 0) {
    out += styled(style, msg::kInfoTitle, song_text_in(style, song.facts.title, meta_text_utf8).c_str());
    out += styled(style, msg::kInfoLength, clock_time(song.facts.length_seconds).c_str(),
                  static_cast<unsigned long long>(song.facts.length_ticks));
  }
  for (size_t k = 0; song.status == 0 && k < song.tracks.size(); ++k) {
    const kelvo::TrackSource& t = song.tracks[k];
    // Counted over all tracks, skipped ones included, so the number stays the track's position in
    // the song.
    int number = static_cast<int>(k) + 1;
    if (!t.converted) {
      out += styled(style, msg::kInfoTrackSkipped, number, track_kind_name(t.kind), t.channel);
      continue;
    }
    // ZMD track k is MIDI chunk k + 1.
    bool described = k + 1 < song.facts.tracks.size();
    // With 3 chunks, tracks 0 and 1 read chunks 1 and 2; a further converted track gets default
    // facts instead of a read past the end.
    const kelvo::TrackFacts facts = described ? song.facts.tracks[k + 1] : kelvo::TrackFacts{};
    out += styled(style, msg::kInfoTrack, number, track_kind_name(t.kind), t.channel, facts.notes,
                  song_text_in(style, facts.name, meta_text_utf8).c_str());
  }
  for (const SideFile& f : song.side_files) {
    out += styled(style, f.found ? msg::kInfoFileUsed : msg::kInfoFileMissed, f.mdd ? "MDD" : "signature",
                  f.path.c_str());
  }
  return out;
}

}  // namespace kelvo::internal
