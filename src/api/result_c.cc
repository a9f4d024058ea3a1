// The C interface's results: the views over the C++ result, the accessors
// and the one free function. A null result is one that ran out of memory
// before it was made.
#include <new>

#include "api/result_c.h"

namespace kelvo::internal {

namespace {

// The switch has no default, and the last kind shares the final return with values outside the
// enumeration, so C callers get a known constant.
int c_kind(kelvo::MessageKind kind) {
  switch (kind) {
    case kelvo::MessageKind::kProgress: return KELVO_MESSAGE_PROGRESS;
    case kelvo::MessageKind::kWarning: return KELVO_MESSAGE_WARNING;
    case kelvo::MessageKind::kError: return KELVO_MESSAGE_ERROR;
    case kelvo::MessageKind::kNote: break;
  }
  return KELVO_MESSAGE_NOTE;
}

int c_kind(kelvo::TrackKind kind) {
  switch (kind) {
    case kelvo::TrackKind::kFm: return KELVO_TRACK_FM;
    case kelvo::TrackKind::kAdpcm: return KELVO_TRACK_ADPCM;
    case kelvo::TrackKind::kMidi: break;
  }
  return KELVO_TRACK_MIDI;
}

}  // namespace

// Fills the C arrays with pointers into the strings of `r.result`, so those strings must not be
// changed, moved or destroyed while the views are in use. It appends without clearing: a second
// call on the same result would list everything twice.
void make_views(kelvo_result& r) {
  const kelvo::Result& result = r.result;
  for (const kelvo::Message& m : result.records)
    r.records.push_back({c_kind(m.kind), m.text.c_str(), m.text.size(), m.offset, m.size});
  // Warnings are handed out as bare C strings without a length, unlike records, which carry their
  // text size.
  for (const std::string& w : result.warnings) r.warnings.push_back(w.c_str());
  for (const kelvo::TrackSource& t : result.tracks)
    r.tracks.push_back({c_kind(t.kind), t.channel, t.converted ? 1 : 0, t.name.c_str(), t.notes});
  for (const kelvo::SideFile& f : result.side_files)
    r.side_files.push_back({f.name.c_str(), f.mdd ? 1 : 0, f.found ? 1 : 0});
}

// Works on a result whose views were only partly made when memory ran out: clearing vectors
// allocates nothing, so it cannot fail in turn. Messages, title and lengths stay as they were.
void make_out_of_memory(kelvo_result& r) noexcept {
  r.result.status = KELVO_NO_MEMORY;
  r.result.midi.clear();
  r.records.clear();
  r.warnings.clear();
  r.tracks.clear();
  r.side_files.clear();
}

}  // namespace kelvo::internal

namespace {

// An array of the result, or none (count 0) for a null result.
template <typename T>
const T* array_of(const std::vector<T>* items, size_t* count) {
  // The count is optional, but when asked for it is written even for a null result, so callers
  // never read an unset value.
  if (count) *count = items ? items->size() : 0;
  // An empty array gives null as well, so null alone does not tell a missing result from an empty
  // list; the status does.
  return items && !items->empty() ? items->data() : nullptr;
}

}  // namespace

extern "C" {

// The texts are string literals, so the caller must not free them and they outlast any result.
const char* kelvo_status_name(int status) {
  switch (status) {
    case KELVO_OK: return "complete";
    case KELVO_FAILED: return "the song or a switch cannot be converted";
    case KELVO_READ_ERROR: return "the source could not be read whole";
    case KELVO_NO_MEMORY: return "out of memory";
    case KELVO_NO_DESTINATION: return "standard input is the source and there is no destination";
    case KELVO_BOOKKEEPING: return "internal memory bookkeeping failed";
  }
  return "unknown status";
}

const char* kelvo_version(void) { return KELVO_VERSION; }

// Deleting null does nothing. Pointers obtained from the accessors die with the result, as they
// point into it.
void kelvo_result_free(kelvo_result* result) { delete result; }

// Null maps to the out-of-memory status, so a caller can test the status without checking the
// pointer first.
int kelvo_result_status(const kelvo_result* result) { return result ? result->result.status : KELVO_NO_MEMORY; }

const uint8_t* kelvo_result_midi(const kelvo_result* result, size_t* size) {
  return array_of(result ? &result->result.midi : nullptr, size);
}

const char* kelvo_result_messages(const kelvo_result* result, size_t* size) {
  // The size leaves out the terminating zero that c_str() supplies.
  if (size) *size = result ? result->result.messages.size() : 0;
  // Strings fall back to "" rather than null, unlike the array accessors, so they can be printed
  // directly.
  return result ? result->result.messages.c_str() : "";
}

const kelvo_message* kelvo_result_records(const kelvo_result* result, size_t* count) {
  return array_of(result ? &result->records : nullptr, count);
}

const char* const* kelvo_result_warnings(const kelvo_result* result, size_t* count) {
  return array_of(result ? &result->warnings : nullptr, count);
}

// A null result is one of running out of memory, which gives no options.
int kelvo_result_stopped(const kelvo_result* result) { return !result || result->stopped ? 1 : 0; }

const char* kelvo_result_argument(const kelvo_result* result) { return result ? result->argument.c_str() : ""; }

const kelvo_track* kelvo_result_tracks(const kelvo_result* result, size_t* count) {
  return array_of(result ? &result->tracks : nullptr, count);
}

const char* kelvo_result_title(const kelvo_result* result) { return result ? result->result.title.c_str() : ""; }

uint64_t kelvo_result_length_ticks(const kelvo_result* result) { return result ? result->result.length_ticks : 0; }

double kelvo_result_length_seconds(const kelvo_result* result) {
  return result ? result->result.length_seconds : 0;
}

const kelvo_side_file* kelvo_result_side_files(const kelvo_result* result, size_t* count) {
  return array_of(result ? &result->side_files : nullptr, count);
}

}  // extern "C"
