// kelvo._kelvo: the library's calls for the Python package, in plain Python
// values (bytes, str, tuples, dicts); kelvo/__init__.py builds the typed
// records from them. Every conversion runs with the GIL released; the
// caller's reader is called back with it held.
//
// Options cross as a dict of the Options fields: numbers and flags as they
// are, the enumerations as their Python values ("cut-gates", "en",
// "utf-8"), names as file-system bytes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/options_map.h"
#include "kelvo/kelvo.h"
#include "base/host.h"
#include "program/batch_convert.h"
#include "program/posix_host.h"

namespace py = pybind11;

namespace {

// A buffer of the caller's, held (and so kept from resizing) while the
// library reads it; no copy is made.
class ByteView {
 public:
  explicit ByteView(py::handle object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~ByteView() { PyBuffer_Release(&view_); }
  ByteView(const ByteView&) = delete;
  ByteView& operator=(const ByteView&) = delete;

  std::span<const std::uint8_t> span() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

py::bytes to_bytes(const void* data, std::size_t size) {
  return py::bytes(static_cast<const char*>(data), size);
}

py::str utf8_text(const std::string& text) {
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A name from the library, as the file system's str (undecodable bytes kept
// as surrogates, as os.fsdecode keeps them).
py::str file_name(const std::string& name) {
  PyObject* s = PyUnicode_DecodeFSDefaultAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

struct IntField {
  const char* name;
  int kelvo::Options::*field;
};
struct BoolField {
  const char* name;
  bool kelvo::Options::*field;
};

constexpr IntField kIntFields[] = {
    {"loop_count", &kelvo::Options::loop_count},       {"fade_speed", &kelvo::Options::fade_speed},
    {"fade_delay", &kelvo::Options::fade_delay},       {"bend_interval", &kelvo::Options::bend_interval},
    {"exclusive_wait", &kelvo::Options::exclusive_wait}, {"release_gate", &kelvo::Options::release_gate},
    {"init_interval", &kelvo::Options::init_interval}, {"track_buffer_kb", &kelvo::Options::track_buffer_kb},
};
constexpr BoolField kBoolFields[] = {
    {"round_tempo", &kelvo::Options::round_tempo}, {"timer_a", &kelvo::Options::timer_a},
    {"fit_loops", &kelvo::Options::fit_loops},     {"embed_init", &kelvo::Options::embed_init},
    {"fm_tracks", &kelvo::Options::fm_tracks},     {"running_status", &kelvo::Options::running_status},
};

const char* release_name(kelvo::ReleaseMode mode) {
  switch (mode) {
    case kelvo::ReleaseMode::kOmitKeyOffs: return "omit-key-offs";
    case kelvo::ReleaseMode::kCutGates: return "cut-gates";
    case kelvo::ReleaseMode::kOff: break;
  }
  return "off";
}
const char* encoding_name(kelvo::Encoding e) { return e == kelvo::Encoding::kUtf8 ? "utf-8" : "cp932"; }
const char* language_name(kelvo::Language l) { return l == kelvo::Language::kEnglish ? "en" : "ja"; }

kelvo::Encoding encoding_of(const std::string& name) {
  if (name == "utf-8") return kelvo::Encoding::kUtf8;
  if (name == "cp932") return kelvo::Encoding::kCp932;
  throw py::value_error("unknown encoding: " + name);
}

// The dict's fields over the defaults; kelvo/__init__.py has checked their
// types and that the numbers fit an int.
kelvo::Options options_from(const py::dict& fields) {
  kelvo::Options o;
  for (const IntField& f : kIntFields) {
    if (fields.contains(f.name)) o.*f.field = fields[f.name].cast<int>();
  }
  for (const BoolField& f : kBoolFields) {
    if (fields.contains(f.name)) o.*f.field = fields[f.name].cast<bool>();
  }
  if (fields.contains("release")) {
    std::string mode = fields["release"].cast<std::string>();
    if (mode == "off") {
      o.release = kelvo::ReleaseMode::kOff;
    } else if (mode == "omit-key-offs") {
      o.release = kelvo::ReleaseMode::kOmitKeyOffs;
    } else if (mode == "cut-gates") {
      o.release = kelvo::ReleaseMode::kCutGates;
    } else {
      throw py::value_error("unknown release mode: " + mode);
    }
  }
  if (fields.contains("signature_file")) o.signature_file = fields["signature_file"].cast<std::string>();
  if (fields.contains("language") && !fields["language"].is_none()) {
    std::string language = fields["language"].cast<std::string>();
    if (language != "ja" && language != "en") throw py::value_error("unknown language: " + language);
    o.language = language == "en" ? kelvo::Language::kEnglish : kelvo::Language::kJapanese;
  }
  if (fields.contains("encoding") && !fields["encoding"].is_none()) {
    o.encoding = encoding_of(fields["encoding"].cast<std::string>());
  }
  if (fields.contains("meta_text")) o.meta_text = encoding_of(fields["meta_text"].cast<std::string>());
  return o;
}

py::dict fields_of(const kelvo::Options& o) {
  py::dict fields;
  for (const IntField& f : kIntFields) fields[f.name] = o.*f.field;
  for (const BoolField& f : kBoolFields) fields[f.name] = o.*f.field;
  fields["release"] = release_name(o.release);
  fields["signature_file"] = to_bytes(o.signature_file.data(), o.signature_file.size());
  fields["language"] = o.language ? py::object(py::str(language_name(*o.language))) : py::object(py::none());
  fields["encoding"] = o.encoding ? py::object(py::str(encoding_name(*o.encoding))) : py::object(py::none());
  fields["meta_text"] = encoding_name(o.meta_text);
  return fields;
}

py::list records_of(const std::vector<kelvo::Message>& messages) {
  py::list records;
  for (const kelvo::Message& m : messages) {
    records.append(py::make_tuple(static_cast<int>(m.kind), utf8_text(m.text), m.offset, m.size));
  }
  return records;
}

// A file the caller's reader gave: a buffer, or a buffer and the name it
// was found by.
kelvo::FoundFile found_file(py::handle got) {
  py::handle data = got;
  std::string found_name;
  if (py::isinstance<py::tuple>(got)) {
    py::tuple pair = py::reinterpret_borrow<py::tuple>(got);
    if (pair.size() != 2) throw py::type_error("a reader gives bytes, (bytes, name) or None");
    data = pair[0];
    PyObject* encoded = PyUnicode_EncodeFSDefault(pair[1].ptr());
    if (!encoded) throw py::error_already_set();
    found_name = py::reinterpret_steal<py::bytes>(encoded).cast<std::string>();
  }
  ByteView view(data);
  std::span<const std::uint8_t> bytes = view.span();
  return kelvo::FoundFile(kelvo::Bytes(bytes.begin(), bytes.end()), std::move(found_name));
}

// The caller's reader, called back on the converting thread with the GIL.
// Whatever it raises counts as a file that cannot be read (MemoryError as
// running out of memory) and goes no further, as in the library. The
// reader is borrowed: the caller holds it for the whole conversion, and the
// library may copy this function without the GIL.
kelvo::FileReader python_reader(PyObject* reader) {
  return [reader](const std::string& name) -> std::optional<kelvo::FoundFile> {
    enum class Failure { kNone, kUnreadable, kMemory } failure = Failure::kNone;
    std::optional<kelvo::FoundFile> found;
    {
      py::gil_scoped_acquire gil;
      try {
        py::object got = py::reinterpret_borrow<py::object>(reader)(file_name(name));
        if (!got.is_none()) found = found_file(got);
      } catch (py::error_already_set& e) {
        failure = e.matches(PyExc_MemoryError) ? Failure::kMemory : Failure::kUnreadable;
      } catch (const std::bad_alloc&) {
        failure = Failure::kMemory;
      } catch (...) {
        failure = Failure::kUnreadable;
      }
    }
    if (failure == Failure::kMemory) throw std::bad_alloc();
    if (failure == Failure::kUnreadable) throw std::runtime_error("unreadable");
    return found;
  };
}

// A conversion's result, and for a complete one its MIDI file read back for
// the MIDI channels of each track.
struct Converted {
  kelvo::Result result;
  kelvo::SongFacts facts;
};

// Converts; call without the GIL.
void convert_into(Converted& c, const kelvo::Request& request) {
  c.result = kelvo::convert(request);
  if (c.result.status == 0) c.facts = kelvo::describe(c.result.midi);
}

py::tuple channel_numbers(std::uint16_t channels) {
  py::list numbers;
  for (int c = 0; c < 16; ++c) {
    if (channels >> c & 1) numbers.append(c + 1);
  }
  return py::tuple(numbers);
}

py::tuple result_of(const Converted& c, const kelvo::Options& options) {
  const kelvo::Result& r = c.result;
  py::list tracks;
  for (std::size_t k = 0; k < r.tracks.size(); ++k) {
    const kelvo::TrackSource& t = r.tracks[k];
    // ZMD track k is chunk k + 1, after the conductor track.
    std::uint16_t channels = k + 1 < c.facts.tracks.size() ? c.facts.tracks[k + 1].channels : 0;
    tracks.append(py::make_tuple(static_cast<int>(t.kind), t.channel, t.converted, utf8_text(t.name), t.notes,
                                 channel_numbers(channels)));
  }
  py::list side_files;
  for (const kelvo::SideFile& f : r.side_files) side_files.append(py::make_tuple(file_name(f.name), f.mdd, f.found));
  // A refused field is named by the conversion's one error.
  const char* refused = kelvo::internal::to_conversion_options(options).refused.field;
  return py::make_tuple(r.status, to_bytes(r.midi.data(), r.midi.size()),
                        to_bytes(r.messages.data(), r.messages.size()), records_of(r.records), tracks,
                        utf8_text(r.title), r.length_ticks, r.length_seconds, side_files,
                        refused ? py::object(py::str(refused)) : py::object(py::none()));
}

py::tuple convert(py::handle zmd, const py::bytes& name, py::object reader, const py::dict& fields) {
  ByteView song(zmd);
  kelvo::Request request;
  request.zmd = song.span();
  request.name = name.cast<std::string>();
  request.options = options_from(fields);
  if (!reader.is_none()) request.read_file = python_reader(reader.ptr());
  Converted converted;
  {
    py::gil_scoped_release released;
    convert_into(converted, request);
  }
  return result_of(converted, request.options);
}

// Converts the song at `path` as the program run in its folder does: the
// song (found in any letter case) is named by its file name, and its side
// files come from its folder, named as that run names them. Everything runs
// with the GIL released, the reading too. Gives the raw result, or the
// reading's status when the song could not be read.
py::object convert_file(const py::bytes& path, const py::dict& fields) {
  kelvo::Request request;
  request.options = options_from(fields);
  std::string file_path = path.cast<std::string>();
  kelvo::internal::FileContents song;
  std::string dir;
  auto beside = [&dir](const std::string& asked) {
    std::optional<kelvo::FoundFile> found = kelvo::internal::read_beside_song(dir, asked);
    if (found && kelvo::internal::in_song_directory(dir, asked) != asked) found->name.erase(0, dir.size());
    return found;
  };
  Converted converted;
  {
    py::gil_scoped_release released;
    song = kelvo::internal::read_posix_file(file_path, kelvo::internal::FileUse::kSource,
                                            kelvo::internal::kMaxFileBytes);
    if (song.status == kelvo::internal::ReadStatus::kRead) {
      std::size_t slash = song.opened.rfind('/');
      dir = slash == std::string::npos ? "" : song.opened.substr(0, slash + 1);
      request.name = song.opened.substr(dir.size());
      // A name beginning with "-" would be a switch on the command line;
      // the program is given the same file as ./NAME.
      if (request.name[0] == '-') request.name = "./" + request.name;
      request.zmd = song.bytes;
      request.read_file = beside;
      convert_into(converted, request);
    }
  }
  if (song.status != kelvo::internal::ReadStatus::kRead) return py::int_(static_cast<int>(song.status));
  return result_of(converted, request.options);
}

py::tuple parse_switches(const std::vector<std::string>& args, const py::dict& start) {
  kelvo::ParsedSwitches parsed = kelvo::parse_switches(args, options_from(start));
  py::object stop = py::none();
  if (parsed.stop) {
    stop = py::make_tuple(file_name(parsed.stop->argument), parsed.stop->status, records_of(parsed.stop->messages));
  }
  return py::make_tuple(fields_of(parsed.options), stop, records_of(parsed.warnings));
}

py::tuple describe(py::handle midi) {
  ByteView file(midi);
  kelvo::SongFacts facts;
  {
    py::gil_scoped_release released;
    facts = kelvo::describe(file.span());
  }
  py::list tracks;
  for (const kelvo::TrackFacts& t : facts.tracks) {
    tracks.append(py::make_tuple(to_bytes(t.name.data(), t.name.size()), t.channels, t.notes, t.end_ticks));
  }
  return py::make_tuple(facts.complete, facts.division, to_bytes(facts.title.data(), facts.title.size()), tracks,
                        facts.length_ticks, facts.length_seconds);
}

}  // namespace

PYBIND11_MODULE(_kelvo, m) {
  m.doc() = "The kelvo library's calls in plain values; use the kelvo package instead.";
  m.def("version", [] { return std::string(kelvo::version()); }, "The converter's version.");
  m.def("defaults", [] { return fields_of(kelvo::Options{}); }, "The Options fields' defaults.");
  m.def("convert", &convert, py::arg("zmd"), py::arg("name"), py::arg("reader"), py::arg("fields"),
        "Converts a song held in a buffer; the reader gives the side files.");
  m.def("convert_file", &convert_file, py::arg("path"), py::arg("fields"),
        "Converts a song on disk as the program run in its folder does; an int when it cannot be read.");
  m.attr("READ_TOO_LARGE") = static_cast<int>(kelvo::internal::ReadStatus::kTooLarge);
  m.def("parse_switches", &parse_switches, py::arg("args"), py::arg("start"),
        "Parses switch strings as the program does.");
  m.def("describe", &describe, py::arg("midi"), "Reads a Standard MIDI File back.");
}
