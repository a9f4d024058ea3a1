// What a result of the C interface holds: the C++ result, and the C views
// over it that the accessors hand out (pointers into the C++ records, which
// are never changed after the views are made).
#pragma once

#include <string>
#include <vector>

#include "kelvo/kelvo.h"
#include "kelvo/kelvo_c.h"

struct kelvo_result {
  kelvo::Result result;
  // Of kelvo_parse_switches.
  bool stopped = false;
  std::string argument;
  std::string signature_file;

  std::vector<kelvo_message> records;
  std::vector<const char*> warnings;
  std::vector<kelvo_track> tracks;
  std::vector<kelvo_side_file> side_files;
};

namespace kelvo::internal {

// Makes the C views over `r.result`. Throws std::bad_alloc only.
void make_views(kelvo_result& r);

// Turns `r` into a result of running out of memory: status 10, and no MIDI
// file. Never throws.
void make_out_of_memory(kelvo_result& r) noexcept;

}  // namespace kelvo::internal
