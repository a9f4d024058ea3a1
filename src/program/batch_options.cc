// The switches are parsed once, by the one parser of switches, so that a bad
// one is refused with the same message and usage text before any song is
// read; those that name a destination, the message stream or a source of
// their own have no meaning for many songs and are refused here.
#include "program/batch_options.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/report.h"
#include "driver/command_line.h"
#include "driver/long_options.h"
#include "api/options_map.h"
#include "driver/run.h"
#include "kelvo/kelvo.h"

namespace kelvo::internal {

namespace {

constexpr int kMaxJobs = 1024;

// The value after "name=", or null when `arg` is not that option; "" when
// the option stands without a value.
const char* value_of(const char* arg, const char* name) {
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return nullptr;
  if (arg[n] == '\0') return arg + n;
  return arg[n] == '=' ? arg + n + 1 : nullptr;
}

// The first switch letter of the group that names a file or a stream
// (-o, -c, -e, -g), as "-x"; "" when there is none. Numbers are passed over.
std::string refused_switch(const char* group) {
  for (const char* p = group + 1; *p; ++p) {
    char c = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (c == 'o' || c == 'c' || c == 'e' || c == 'g') return std::string("-") + c;
  }
  return "";
}

int refuse(ConversionContext& ctx, const char* message, const char* what) {
  print_to(ctx.messages, message, what);
  return 1;
}

// A batch option; false when `arg` is none. `status` is set when it is refused.
bool read_batch_option(ConversionContext& ctx, const char* arg, BatchOptions& o, int& status) {
  if (std::strcmp(arg, "--batch") == 0) {
    o.batch = true;
  } else if (std::strcmp(arg, "--info") == 0) {
    o.info = true;
  } else if (std::strcmp(arg, "--quiet") == 0) {
    o.quiet = true;
  } else if (const char* v = value_of(arg, "--jobs")) {
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*v < '0' || *v > '9' || *end != '\0' || n < 1 || n > kMaxJobs) {
      status = refuse(ctx, msg::kBatchBadJobs, arg);
    } else {
      o.jobs = static_cast<int>(n);
    }
  } else if (const char* v = value_of(arg, "--out-dir")) {
    if (*v == '\0') status = refuse(ctx, msg::kBatchNoValue, arg);
    o.out_dir = v;
  } else if (const char* v = value_of(arg, "--report")) {
    if (*v == '\0') status = refuse(ctx, msg::kBatchNoValue, arg);
    o.report = v;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool wants_batch(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    const char* arg = argv[index];
    if (std::strcmp(arg, "--") == 0) return false;
    if (std::strcmp(arg, "--batch") == 0 || std::strcmp(arg, "--info") == 0) return true;
    // The name after -o, -e or -g is a name, whatever it reads.
    if (arg[0] == '-' && arg[1] != '-' && names_file_in_next_argument(arg)) ++index;
  }
  return false;
}

int read_batch_options(ConversionContext& ctx, int argc, char** argv, BatchOptions& o) {
  // The message style; --help and --version before any batch option are
  // answered here already.
  std::vector<std::string> args(argv + 1, argv + argc);
  ConversionOptions choices;
  try {
    CommandLine all{args};
    read_long_options(ctx, all, choices);
  } catch (const ConversionExit& e) {
    return e.status;
  }
  o.meta_text_utf8 = choices.meta_text_utf8;
  o.style = ctx.messages.style;

  bool names_only = false;
  for (int index = 1; index < argc; ++index) {
    const char* arg = argv[index];
    if (names_only) {
      o.paths.push_back(arg);
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      names_only = true;
      continue;
    }
    int status = -1;
    if (read_batch_option(ctx, arg, o, status)) {
      if (status >= 0) return status;
      continue;
    }
    if (std::strcmp(arg, "--help") == 0) {
      write_help(ctx, false);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::string text = "kelvo " + std::string(kelvo::version()) + "\n";
      std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      ctx.host.write_standard_output(std::span(&piece, 1));
      return 0;
    }
    if (std::strncmp(arg, "--", 2) == 0) {
      try {
        check_long_option(ctx, arg);
      } catch (const ConversionExit& e) {
        return e.status;
      }
      o.switches.push_back(arg);
      continue;
    }
    if (std::strcmp(arg, "-") == 0 || (arg[0] == '/' && arg[1] == '\0')) return refuse(ctx, msg::kBatchRefusedSwitch, "-");
    if (is_switch_group(ctx, arg)) {
      std::string refused = refused_switch(arg);
      if (!refused.empty()) return refuse(ctx, msg::kBatchRefusedSwitch, refused.c_str());
      o.switches.push_back(arg);
      continue;
    }
    o.paths.push_back(arg);
  }
  ConversionOptions parsed;
  CommandLine line{o.switches, true};
  int status = parse_switch_strings(ctx.host, line, parsed);
  if (status >= 0) return status;
  o.options = to_typed_options(parsed);
  // Every song's messages in the program's own style.
  o.options.language = o.style.language == Language::kEnglish ? kelvo::Language::kEnglish : kelvo::Language::kJapanese;
  o.options.encoding = o.style.encoding == TextEncoding::kUtf8 ? kelvo::Encoding::kUtf8 : kelvo::Encoding::kCp932;
  if (o.paths.empty()) {
    put_to(ctx.messages, msg::kBatchNoPath);
    return 1;
  }
  return -1;
}

}  // namespace kelvo::internal
