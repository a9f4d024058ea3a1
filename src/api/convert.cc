// The public entry: one conversion in memory, run by the same run order as
// the program, with the request's name as the source argument and the
// switches behind it, exactly as they would be typed.
#include <new>
#include <string>
#include <vector>

#include "api/memory_host.h"
#include "base/messages.h"
#include "driver/run.h"
#include "kelvo/kelvo.h"

using namespace kelvo::internal;

namespace kelvo {

Result convert(const Request& request) {
  Result result;
  try {
    std::vector<std::string> args = {"kelvo", request.name};
    args.insert(args.end(), request.switches.begin(), request.switches.end());
    // A name that begins with "-" would be read as switches; behind "--" it
    // stays a name. "-" alone stays standard input, which is refused.
    if (request.name.size() > 1 && request.name[0] == '-') {
      args.erase(args.begin() + 1);
      args.push_back("--");
      args.push_back(request.name);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    MemoryHost host(request, result);
    result.status = run_conversion(host, static_cast<int>(args.size()), argv.data());
  } catch (...) {
    // Only memory can run out between the run order and the caller (the
    // reader's own exceptions are failed reads); it ends the conversion as
    // in the program.
    result.status = 10;
    try {
      result.messages += msg::kMallocFailed;
    } catch (...) {
    }
  }
  if (result.status != 0) result.midi.clear();
  return result;
}

std::string_view version() { return KELVO_VERSION; }

}  // namespace kelvo
