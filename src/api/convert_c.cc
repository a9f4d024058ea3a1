// The C interface's way in: its options as the typed record and back, its
// reader as the library's, and the calls that fill a result. Nothing thrown
// inside leaves a call: whatever gets out of the C++ calls can only be
// running out of memory, and ends as status 10.
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "api/result_c.h"

using namespace kelvo::internal;

// Lives on the stack of library_reader's function for one reader call, so a reader must not keep
// the pointer. kelvo_file_give fills it, and its contents are then moved into the FoundFile.
struct kelvo_file {
  kelvo::Bytes bytes;
  std::string name;
};

namespace {

// Thrown through the conversion for a file the reader cannot read, which
// the library takes as such.
struct FileUnreadable {};

// Values outside the enumerations raise no error: an unknown release becomes kOff and an unknown
// meta_text becomes CP932. Any nonzero flag counts as true.
kelvo::Options typed_options(const kelvo_options& c) {
  kelvo::Options t;
  t.loop_count = c.loop_count;
  t.fade_speed = c.fade_speed;
  t.fade_delay = c.fade_delay;
  t.bend_interval = c.bend_interval;
  t.exclusive_wait = c.exclusive_wait;
  t.round_tempo = c.round_tempo != 0;
  t.timer_a = c.timer_a != 0;
  t.fit_loops = c.fit_loops != 0;
  t.release = c.release == KELVO_RELEASE_OMIT_KEY_OFFS ? kelvo::ReleaseMode::kOmitKeyOffs
              : c.release == KELVO_RELEASE_CUT_GATES   ? kelvo::ReleaseMode::kCutGates
                                                       : kelvo::ReleaseMode::kOff;
  t.release_gate = c.release_gate;
  t.embed_init = c.embed_init != 0;
  t.init_interval = c.init_interval;
  t.fm_tracks = c.fm_tracks != 0;
  t.running_status = c.running_status != 0;
  t.track_buffer_kb = c.track_buffer_kb;
  if (c.signature_file) t.signature_file = c.signature_file;
  // Two separate tests, so that any other value, KELVO_LANGUAGE_DEFAULT included, leaves the
  // optional unset; c_options turns unset back into the default. The encoding below works the same
  // way.
  if (c.language == KELVO_LANGUAGE_JAPANESE) t.language = kelvo::Language::kJapanese;
  if (c.language == KELVO_LANGUAGE_ENGLISH) t.language = kelvo::Language::kEnglish;
  if (c.encoding == KELVO_ENCODING_CP932) t.encoding = kelvo::Encoding::kCp932;
  if (c.encoding == KELVO_ENCODING_UTF8) t.encoding = kelvo::Encoding::kUtf8;
  t.meta_text = c.meta_text == KELVO_ENCODING_UTF8 ? kelvo::Encoding::kUtf8 : kelvo::Encoding::kCp932;
  return t;
}

int c_encoding(kelvo::Encoding e) { return e == kelvo::Encoding::kUtf8 ? KELVO_ENCODING_UTF8 : KELVO_ENCODING_CP932; }

// The C form of `t`; its signature file is `signature_file` (NULL for
// none), which must outlive it.
kelvo_options c_options(const kelvo::Options& t, const char* signature_file) {
  // Starts uninitialized, so every field of the C struct has to be assigned below; a field added
  // to it needs a line here and one in typed_options.
  kelvo_options c;
  c.loop_count = t.loop_count;
  c.fade_speed = t.fade_speed;
  c.fade_delay = t.fade_delay;
  c.bend_interval = t.bend_interval;
  c.exclusive_wait = t.exclusive_wait;
  c.round_tempo = t.round_tempo;
  c.timer_a = t.timer_a;
  c.fit_loops = t.fit_loops;
  c.release = t.release == kelvo::ReleaseMode::kOmitKeyOffs ? KELVO_RELEASE_OMIT_KEY_OFFS
              : t.release == kelvo::ReleaseMode::kCutGates  ? KELVO_RELEASE_CUT_GATES
                                                            : KELVO_RELEASE_OFF;
  c.release_gate = t.release_gate;
  c.embed_init = t.embed_init;
  c.init_interval = t.init_interval;
  c.fm_tracks = t.fm_tracks;
  c.running_status = t.running_status;
  c.track_buffer_kb = t.track_buffer_kb;
  c.signature_file = signature_file;
  c.language = !t.language                                 ? KELVO_LANGUAGE_DEFAULT
               : *t.language == kelvo::Language::kEnglish ? KELVO_LANGUAGE_ENGLISH
                                                          : KELVO_LANGUAGE_JAPANESE;
  c.encoding = t.encoding ? c_encoding(*t.encoding) : KELVO_ENCODING_DEFAULT;
  c.meta_text = c_encoding(t.meta_text);
  return c;
}

// A null reader gives an empty function. Otherwise only the two pointers are captured, so whatever
// reader_data points to must stay valid for the whole conversion.
kelvo::FileReader library_reader(kelvo_reader reader, void* reader_data) {
  if (!reader) return {};
  return [reader, reader_data](const std::string& name) -> std::optional<kelvo::FoundFile> {
    kelvo_file file;
    // The return code alone decides: bytes given before a code other than KELVO_READ_FOUND are
    // dropped, and a code not listed here counts as unreadable.
    switch (reader(reader_data, name.c_str(), &file)) {
      case KELVO_READ_FOUND:
        return kelvo::FoundFile(std::move(file.bytes), std::move(file.name));
      case KELVO_READ_MISSING:
        return std::nullopt;
      case KELVO_READ_NO_MEMORY:
        throw std::bad_alloc();
      default:
        throw FileUnreadable();
    }
  };
}

// A warning record's text without the line feeds around it, as the
// conversion lists its warnings.
std::string without_line_feeds(const std::string& text) {
  // For "\nab\n" begin is 1 and the last other character is at 2, so 2 + 1 - 1 = 2 characters
  // remain: "ab". Line feeds inside the text stay. Text with nothing else returns early, since
  // substr would throw on npos.
  size_t begin = text.find_first_not_of('\n');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of('\n') + 1 - begin);
}

}  // namespace

extern "C" {

// The defaults are the typed record's.
void kelvo_options_init(kelvo_options* options) { *options = c_options(kelvo::Options{}, nullptr); }

// Copies both arguments, so the reader may free its own afterwards. The result is a reader code
// that the reader can return as it stands. A second call replaces what the first gave.
int kelvo_file_give(kelvo_file* file, const void* bytes, size_t size, const char* found_name) {
  try {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    // Null bytes give an empty file whatever the size says.
    file->bytes.assign(from, from + (bytes ? size : 0));
    file->name = found_name ? found_name : "";
    return KELVO_READ_FOUND;
  } catch (...) {
    return KELVO_READ_NO_MEMORY;
  }
}

// Returns null only when the result itself cannot be allocated; any other failure is in the
// result's status. The song is viewed, not copied, so its buffer must stay unchanged during the
// call.
kelvo_result* kelvo_convert(const void* zmd, size_t size, const char* name, const kelvo_options* options,
                            kelvo_reader reader, void* reader_data) {
  kelvo_result* r = new (std::nothrow) kelvo_result;
  if (!r) return nullptr;
  try {
    kelvo::Request request;
    request.zmd = {static_cast<const uint8_t*>(zmd), zmd ? size : 0};
    if (name) request.name = name;
    if (options) request.options = typed_options(*options);
    request.read_file = library_reader(reader, reader_data);
    r->result = kelvo::convert(request);
    make_views(*r);
  } catch (...) {
    make_out_of_memory(*r);
  }
  return r;
}

// The options are both the start values and the output. They are rewritten only when parsing was
// not stopped; null means starting from the defaults.
kelvo_result* kelvo_parse_switches(const char* const* args, size_t count, kelvo_options* options) {
  kelvo_result* r = new (std::nothrow) kelvo_result;
  if (!r) return nullptr;
  try {
    std::vector<std::string> list;
    for (size_t k = 0; k < count; ++k) list.emplace_back(args[k] ? args[k] : "");
    kelvo::ParsedSwitches parsed = kelvo::parse_switches(list, options ? typed_options(*options) : kelvo::Options{});
    // Not const, so that the records can be moved out below; the loop has to read them before that
    // move.
    std::vector<kelvo::Message>& records = parsed.stop ? parsed.stop->messages : parsed.warnings;
    for (const kelvo::Message& m : records) {
      if (m.kind == kelvo::MessageKind::kWarning) r->result.warnings.push_back(without_line_feeds(m.text));
    }
    r->result.records = std::move(records);
    if (parsed.stop) {
      r->stopped = true;
      r->argument = std::move(parsed.stop->argument);
      r->result.status = parsed.stop->status;
    } else {
      // Kept in the result because parsed ends with this block, while the caller's options will
      // point at this string.
      r->signature_file = parsed.options.signature_file;
    }
    make_views(*r);
    // Done last, so an exception earlier leaves the caller's options untouched. Their
    // signature_file now points into r and is valid only as long as r is.
    if (!r->stopped && options) {
      *options = c_options(parsed.options, r->signature_file.empty() ? nullptr : r->signature_file.c_str());
    }
  } catch (...) {
    make_out_of_memory(*r);
    // Marks the options as not updated, as after a switch that stops the parsing.
    r->stopped = true;
  }
  return r;
}

}  // extern "C"
