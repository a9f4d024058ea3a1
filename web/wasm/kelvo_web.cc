// The converter's entry for JavaScript: a small C ABI over kelvo::convert.
//
// JavaScript builds a job (the song, the fields of its kelvo::Options, the
// other files the user gave), runs it once and reads the results back out
// of the module's memory: the MIDI file and the message stream as bytes,
// everything else (the message records, the tracks, the song's facts, the
// side files) as one JSON text. Bytes handed in are copied, so the caller
// frees its buffers right after each call. A job is used from one thread
// and freed with kelvo_web_job_free.
//
//   job = kelvo_web_job_new()
//   kelvo_web_set_song(job, name, name_size, zmd, zmd_size)
//   kelvo_web_set_option(job, "loop_count", 10, 3) ...
//   kelvo_web_add_file(job, "SONG.SIG", 8, bytes, size) ...
//   status = kelvo_web_run(job, english)
//   kelvo_web_midi_data(job) / kelvo_web_midi_size(job), messages, facts
//
// The calls that take bytes return 0, or 10 when memory ran out (the job
// is then unchanged); kelvo_web_job_new returns null then.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_names.h"
#include "kelvo/kelvo.h"

namespace {

struct GivenFile {
  std::string name;
  kelvo::Bytes bytes;
};

struct Job {
  std::string name = "song.zmd";
  kelvo::Bytes zmd;
  kelvo::Options options;
  std::vector<GivenFile> files;
  kelvo::Result result;
  std::string facts;  // the JSON text of kelvo_web_facts_data
};

constexpr int kOutOfMemory = 10;
constexpr int kUnknownOption = 1;

// The file by exactly that name, else the one whose name differs only in
// ASCII case (the first such name in byte order) under its own name, as the
// program finds and names files on disk.
std::optional<kelvo::FoundFile> find_file(const std::vector<GivenFile>& files, const std::string& name) {
  const std::string wanted = kelvo::internal::fold_ascii_case(name.c_str());
  const GivenFile* best = nullptr;
  for (const GivenFile& f : files) {
    if (f.name == name) return f.bytes;
    if (kelvo::internal::fold_ascii_case(f.name.c_str()) != wanted) continue;
    if (!best || f.name < best->name) best = &f;
  }
  if (!best) return std::nullopt;
  return kelvo::FoundFile(best->bytes, best->name);
}

// One field of kelvo::Options by its name in the header. The enumerations
// come as numbers: release 0 off, 1 omit key-offs, 2 cut gates; meta_text
// 0 code page 932, 1 UTF-8. False for a name or value the record has not.
bool set_option(kelvo::Options& o, std::string_view name, int32_t value) {
  struct Field {
    std::string_view name;
    int kelvo::Options::*number;
    bool kelvo::Options::*flag;
  };
  static constexpr Field kFields[] = {
      {"loop_count", &kelvo::Options::loop_count, nullptr},
      {"fade_speed", &kelvo::Options::fade_speed, nullptr},
      {"fade_delay", &kelvo::Options::fade_delay, nullptr},
      {"bend_interval", &kelvo::Options::bend_interval, nullptr},
      {"exclusive_wait", &kelvo::Options::exclusive_wait, nullptr},
      {"release_gate", &kelvo::Options::release_gate, nullptr},
      {"init_interval", &kelvo::Options::init_interval, nullptr},
      {"track_buffer_kb", &kelvo::Options::track_buffer_kb, nullptr},
      {"round_tempo", nullptr, &kelvo::Options::round_tempo},
      {"timer_a", nullptr, &kelvo::Options::timer_a},
      {"fit_loops", nullptr, &kelvo::Options::fit_loops},
      {"embed_init", nullptr, &kelvo::Options::embed_init},
      {"fm_tracks", nullptr, &kelvo::Options::fm_tracks},
      {"running_status", nullptr, &kelvo::Options::running_status},
  };
  for (const Field& f : kFields) {
    if (f.name != name) continue;
    if (f.number) o.*f.number = value;
    else o.*f.flag = value != 0;
    return true;
  }
  if (name == "release" && value >= 0 && value <= 2) {
    o.release = static_cast<kelvo::ReleaseMode>(value);
    return true;
  }
  if (name == "meta_text" && (value == 0 || value == 1)) {
    o.meta_text = value ? kelvo::Encoding::kUtf8 : kelvo::Encoding::kCp932;
    return true;
  }
  return false;
}

// ---- the result as JSON -------------------------------------------------
// The texts are UTF-8 (the library's records and facts); they are written
// as they are, with only what JSON itself needs escaped.

void put_string(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void put_number(std::string& out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  out += text;
}

const char* kind_name(kelvo::MessageKind kind) {
  switch (kind) {
    case kelvo::MessageKind::kProgress: return "progress";
    case kelvo::MessageKind::kWarning: return "warning";
    case kelvo::MessageKind::kError: return "error";
    case kelvo::MessageKind::kNote: break;
  }
  return "note";
}

const char* kind_name(kelvo::TrackKind kind) {
  switch (kind) {
    case kelvo::TrackKind::kFm: return "FM";
    case kelvo::TrackKind::kAdpcm: return "ADPCM";
    case kelvo::TrackKind::kMidi: break;
  }
  return "MIDI";
}

// { records: [{ kind, text, offset, size }], tracks: [{ kind, channel,
// converted, name, notes }], title, lengthTicks, lengthSeconds,
// sideFiles: [{ name, mdd, found }] }
std::string facts_json(const kelvo::Result& r) {
  std::string out = "{\"records\":[";
  for (size_t i = 0; i < r.records.size(); ++i) {
    const kelvo::Message& m = r.records[i];
    if (i) out += ',';
    out += "{\"kind\":\"";
    out += kind_name(m.kind);
    out += "\",\"text\":";
    put_string(out, m.text);
    out += ",\"offset\":" + std::to_string(m.offset) + ",\"size\":" + std::to_string(m.size) + '}';
  }
  out += "],\"tracks\":[";
  for (size_t i = 0; i < r.tracks.size(); ++i) {
    const kelvo::TrackSource& t = r.tracks[i];
    if (i) out += ',';
    out += "{\"kind\":\"";
    out += kind_name(t.kind);
    out += "\",\"channel\":" + std::to_string(t.channel);
    out += t.converted ? ",\"converted\":true" : ",\"converted\":false";
    out += ",\"name\":";
    put_string(out, t.name);
    out += ",\"notes\":" + std::to_string(t.notes) + '}';
  }
  out += "],\"title\":";
  put_string(out, r.title);
  out += ",\"lengthTicks\":" + std::to_string(r.length_ticks) + ",\"lengthSeconds\":";
  put_number(out, r.length_seconds);
  out += ",\"sideFiles\":[";
  for (size_t i = 0; i < r.side_files.size(); ++i) {
    const kelvo::SideFile& f = r.side_files[i];
    if (i) out += ',';
    out += "{\"name\":";
    put_string(out, f.name);
    out += f.mdd ? ",\"mdd\":true" : ",\"mdd\":false";
    out += f.found ? ",\"found\":true}" : ",\"found\":false}";
  }
  out += "]}";
  return out;
}

template <typename Call>
int guarded(Call call) {
  try {
    call();
    return 0;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Job* kelvo_web_job_new() { return new (std::nothrow) Job; }

EMSCRIPTEN_KEEPALIVE void kelvo_web_job_free(Job* job) { delete job; }

// The source name, as the program's first argument, and the whole ZMD file.
EMSCRIPTEN_KEEPALIVE int kelvo_web_set_song(Job* job, const char* name, size_t name_size, const uint8_t* zmd,
                                            size_t zmd_size) {
  return guarded([&] {
    std::string n(name, name_size);
    kelvo::Bytes z(zmd, zmd + zmd_size);
    job->name.swap(n);
    job->zmd.swap(z);
  });
}

// One field of the conversion's kelvo::Options, by its name in the header
// (see set_option). Returns 0, or 1 for a name or value the record has not.
// The job chooses the messages' language itself; their encoding stays code
// page 932, as the program writes into a pipe.
EMSCRIPTEN_KEEPALIVE int kelvo_web_set_option(Job* job, const char* name, size_t name_size, int32_t value) {
  return set_option(job->options, std::string_view(name, name_size), value) ? 0 : kUnknownOption;
}

// A file the song may refer to (its signature file, an MDD file).
EMSCRIPTEN_KEEPALIVE int kelvo_web_add_file(Job* job, const char* name, size_t name_size, const uint8_t* bytes,
                                            size_t size) {
  return guarded([&] { job->files.push_back({std::string(name, name_size), kelvo::Bytes(bytes, bytes + size)}); });
}

// Converts once, with the messages in Japanese (english == 0) or English.
// Returns the conversion's exit status.
EMSCRIPTEN_KEEPALIVE int kelvo_web_run(Job* job, int english) {
  kelvo::Request request;
  request.zmd = job->zmd;
  request.name = job->name;
  request.options = job->options;
  request.options.language = english ? kelvo::Language::kEnglish : kelvo::Language::kJapanese;
  request.read_file = [job](const std::string& name) { return find_file(job->files, name); };
  job->facts.clear();
  job->result = kelvo::convert(request);
  // Without its JSON the result still stands: the status, MIDI file and
  // message stream are there, and an empty text says the rest is missing.
  if (guarded([&] { job->facts = facts_json(job->result); }) != 0) job->facts.clear();
  return job->result.status;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* kelvo_web_midi_data(const Job* job) { return job->result.midi.data(); }
EMSCRIPTEN_KEEPALIVE size_t kelvo_web_midi_size(const Job* job) { return job->result.midi.size(); }
EMSCRIPTEN_KEEPALIVE const char* kelvo_web_messages_data(const Job* job) { return job->result.messages.data(); }
EMSCRIPTEN_KEEPALIVE size_t kelvo_web_messages_size(const Job* job) { return job->result.messages.size(); }
// The records, tracks, facts and side files as JSON in UTF-8 (facts_json).
EMSCRIPTEN_KEEPALIVE const char* kelvo_web_facts_data(const Job* job) { return job->facts.data(); }
EMSCRIPTEN_KEEPALIVE size_t kelvo_web_facts_size(const Job* job) { return job->facts.size(); }

}  // extern "C"
