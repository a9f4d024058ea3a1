// The converter's entry for JavaScript: a small C ABI over kelvo::convert.
//
// JavaScript builds a job (the song, its switches, the other files the user
// gave), runs it and reads the three results back out of the module's
// memory. Bytes handed in are copied, so the caller frees its buffers right
// after each call. A job is used from one thread and freed with
// kelvo_web_job_free.
//
//   job = kelvo_web_job_new()
//   kelvo_web_set_song(job, name, name_size, zmd, zmd_size)
//   kelvo_web_add_switch(job, "-l3", 3) ...
//   kelvo_web_add_file(job, "SONG.SIG", 8, bytes, size) ...
//   status = kelvo_web_run(job, english)
//   kelvo_web_midi_data(job) / kelvo_web_midi_size(job), messages, text
//   kelvo_web_warning_count(job)
//
// The calls that take bytes return 0, or 10 when memory ran out (the job
// is then unchanged); kelvo_web_job_new returns null then.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/cp932_utf8.h"
#include "base/file_names.h"
#include "base/report.h"
#include "kelvo/kelvo.h"

namespace {

struct GivenFile {
  std::string name;
  kelvo::Bytes bytes;
};

struct Job {
  std::string name = "song.zmd";
  kelvo::Bytes zmd;
  std::vector<std::string> switches;
  std::vector<GivenFile> files;
  kelvo::Result result;
  std::string text;  // the messages in UTF-8
};

constexpr int kOutOfMemory = 10;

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

bool is_ascii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// In UTF-8 the library converts the texts that come from the song and the
// signature file and leaves the typed names as they are. When every typed
// name is ASCII, that is the code page 932 messages converted as a whole,
// which saves a second conversion; unless the notes would reach their bound
// in UTF-8, where a character takes up to three times the bytes.
bool converts_whole(const Job& job) {
  if (static_cast<long>(job.result.messages.size()) > kelvo::internal::kMaxMessageBytes / 3) return false;
  if (!is_ascii(job.name)) return false;
  for (const std::string& s : job.switches) {
    if (!is_ascii(s)) return false;
  }
  return true;
}

std::string text_of(const Job& job, kelvo::Request& request) {
  if (converts_whole(job)) return kelvo::internal::cp932_to_utf8(job.result.messages);
  request.switches.insert(request.switches.begin() + 1, "--encoding=utf-8");
  return kelvo::convert(request).messages;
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

// The source name as the program's first argument, and the whole ZMD file.
EMSCRIPTEN_KEEPALIVE int kelvo_web_set_song(Job* job, const char* name, size_t name_size, const uint8_t* zmd,
                                            size_t zmd_size) {
  return guarded([&] {
    std::string n(name, name_size);
    kelvo::Bytes z(zmd, zmd + zmd_size);
    job->name.swap(n);
    job->zmd.swap(z);
  });
}

// One command-line argument. The job chooses --lang and --encoding itself.
EMSCRIPTEN_KEEPALIVE int kelvo_web_add_switch(Job* job, const char* text, size_t size) {
  return guarded([&] { job->switches.emplace_back(text, size); });
}

// A file the song may refer to (its signature file, an MDD file).
EMSCRIPTEN_KEEPALIVE int kelvo_web_add_file(Job* job, const char* name, size_t name_size, const uint8_t* bytes,
                                            size_t size) {
  return guarded([&] { job->files.push_back({std::string(name, name_size), kelvo::Bytes(bytes, bytes + size)}); });
}

// Converts with the messages in Japanese (english == 0) or English, as the
// library writes them (code page 932), and gives them in UTF-8 as the text
// too. Returns the conversion's exit status.
EMSCRIPTEN_KEEPALIVE int kelvo_web_run(Job* job, int english) {
  kelvo::Request request;
  request.zmd = job->zmd;
  request.name = job->name;
  job->text.clear();
  if (guarded([&] {
        request.switches.push_back(english ? "--lang=en" : "--lang=ja");
        request.switches.insert(request.switches.end(), job->switches.begin(), job->switches.end());
      }) != 0) {
    job->result = kelvo::Result{};
    job->result.status = kOutOfMemory;
    return kOutOfMemory;
  }
  request.read_file = [job](const std::string& name) { return find_file(job->files, name); };
  job->result = kelvo::convert(request);
  // Without the text the result still stands: the messages are there.
  guarded([&] { job->text = text_of(*job, request); });
  return job->result.status;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* kelvo_web_midi_data(const Job* job) { return job->result.midi.data(); }
EMSCRIPTEN_KEEPALIVE size_t kelvo_web_midi_size(const Job* job) { return job->result.midi.size(); }
EMSCRIPTEN_KEEPALIVE const char* kelvo_web_messages_data(const Job* job) { return job->result.messages.data(); }
EMSCRIPTEN_KEEPALIVE size_t kelvo_web_messages_size(const Job* job) { return job->result.messages.size(); }
EMSCRIPTEN_KEEPALIVE const char* kelvo_web_text_data(const Job* job) { return job->text.data(); }
EMSCRIPTEN_KEEPALIVE size_t kelvo_web_text_size(const Job* job) { return job->text.size(); }
// How many warnings the conversion gave (their texts say so only in English).
EMSCRIPTEN_KEEPALIVE size_t kelvo_web_warning_count(const Job* job) { return job->result.warnings.size(); }

}  // extern "C"
