// The public entry: one conversion in memory, through the driver's typed
// conversion, or through the one parser of switches when the caller holds
// switch strings; then the song's facts, read back from the MIDI file.
#include <new>
#include <string>
#include <vector>

#include "api/memory_host.h"
#include "api/options_map.h"
#include "base/cp932_utf8.h"
#include "base/messages.h"
#include "driver/run.h"
#include "kelvo/kelvo.h"

using namespace kelvo::internal;

namespace kelvo {

namespace {

std::string text_of(const std::string& bytes, Encoding meta_text) {
  return meta_text == Encoding::kUtf8 ? mixed_to_utf8(bytes) : cp932_to_utf8(bytes);
}

// What --info shows, from the file as a player reads it: ZMD track k is
// chunk k + 1.
void read_facts(Result& result, Encoding meta_text) {
  SongFacts facts = describe(result.midi);
  result.title = text_of(facts.title, meta_text);
  result.length_ticks = facts.length_ticks;
  result.length_seconds = facts.length_seconds;
  for (size_t k = 0; k < result.tracks.size() && k + 1 < facts.tracks.size(); ++k) {
    result.tracks[k].name = text_of(facts.tracks[k + 1].name, meta_text);
    result.tracks[k].notes = facts.tracks[k + 1].notes;
  }
}

}  // namespace

Result convert(const Request& request) {
  Result result;
  Encoding meta_text = request.options.meta_text;
  try {
    MemoryHost host(request, result);
    LibraryRequest run{to_conversion_options(request.options), request.name, request.options.signature_file};
    if (request.switches.empty()) {
      result.status = convert_with_options(host, run);
    } else {
      ConversionOptions parsed;
      result.status = convert_with_switches(host, run, request.switches, parsed);
      // The switches may have chosen the texts' encoding.
      meta_text = parsed.meta_text_utf8 ? Encoding::kUtf8 : Encoding::kCp932;
    }
    if (result.status == 0) read_facts(result, meta_text);
  } catch (...) {
    // Only memory can run out between the run order and the caller (the
    // reader's own exceptions are failed reads); it ends the conversion as
    // in the program.
    result.status = 10;
    try {
      size_t offset = result.messages.size();
      result.messages += msg::kMallocFailed;
      result.records.push_back({MessageKind::kError, cp932_to_utf8(msg::kMallocFailed), offset,
                                result.messages.size() - offset});
    } catch (...) {
    }
  }
  if (result.status != 0) result.midi.clear();
  return result;
}

ParsedSwitches parse_switches(std::span<const std::string> args, const Options& start) {
  Request request;
  Result captured;
  MemoryHost host(request, captured);
  ConversionOptions options = to_conversion_options(start);
  CommandLine line{args, true};
  int status = parse_switch_strings(host, line, options);
  ParsedSwitches parsed;
  parsed.options = to_typed_options(options);
  // The conversion's record holds only the name -g gives; without one the
  // start's name stands.
  if (parsed.options.signature_file.empty()) parsed.options.signature_file = start.signature_file;
  if (status >= 0) {
    SwitchStop stop;
    if (line.at < args.size()) stop.argument = args[line.at];
    stop.status = status;
    stop.messages = std::move(captured.records);
    parsed.stop = std::move(stop);
    return parsed;
  }
  for (Message& m : captured.records) {
    if (m.kind == MessageKind::kWarning) parsed.warnings.push_back(std::move(m));
  }
  return parsed;
}

std::string_view version() { return KELVO_VERSION; }

}  // namespace kelvo
