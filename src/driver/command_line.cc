// Switch letters are case-insensitive; a file name written directly after
// -e, -g or -o keeps its case as typed, because on a case-sensitive file
// system the lowered name would be another file.
#include "driver/command_line.h"

#include <climits>
#include <cstring>
#include <span>
#include <string>
#include <tuple>

#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "driver/long_options.h"

namespace kelvo::internal {

namespace {

constexpr size_t kLongArgument = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An argument that begins with "/" is a path, not a switch group, when it
// holds a second "/" or names an existing file ("/" alone, the root
// directory, stays standard input).
bool is_slash_path(ConversionContext& ctx, const char* arg) {
  return std::strchr(arg + 1, '/') || ctx.host.is_file(arg);
}

// One argument that begins with "-" or "/".
struct SwitchGroup {
  ConversionContext& ctx;
  ConversionOptions& options;
  const char* original;  // as typed: file names are taken from here
  std::string work;      // lower-cased working copy
  size_t pos = 1;        // reading position in both
  size_t letter = 1;     // position of the switch being read
};

// The switch as typed ("-T", "/l"), for the English texts.
std::string typed_switch(const SwitchGroup& g) { return std::string{g.original[0], g.original[g.letter]}; }

// Refusals end with the usage text. An argument that names an existing file
// was probably meant as a source; the English says how to give one.
[[noreturn]] void refuse(SwitchGroup& g) {
  if (g.ctx.host.is_file(g.original)) print_split(g.ctx.messages, msg::kDashNameHint, std::tuple{}, std::tuple{g.original});
  print_usage(g.ctx, 1);
}

[[noreturn]] void refuse_number(SwitchGroup& g, const SplitMessage& message, const char* japanese_argument) {
  SwitchRange r = switch_range(g.work[g.letter]);
  print_split(g.ctx.messages, message, std::tuple{japanese_argument},
              std::tuple{typed_switch(g).c_str(), r.low, r.high});
  refuse(g);
}

[[noreturn]] void refuse_invalid(SwitchGroup& g) { refuse_number(g, msg::kInvalidNumber, g.work.c_str() + g.pos - 2); }

[[noreturn]] void refuse_too_big(SwitchGroup& g) { refuse_number(g, msg::kNumberTooBig, g.work.c_str()); }

// The switch's number, which must be there and in its range.
int32_t required_number(SwitchGroup& g) {
  if (!is_digit(g.work[g.pos])) refuse_invalid(g);
  int32_t n = read_number(g.ctx, g.work.c_str(), g.pos);
  SwitchRange r = switch_range(g.work[g.letter]);
  if (n < r.low) refuse_invalid(g);
  if (n > r.high) refuse_too_big(g);
  return n;
}

// The number of -I and -R, which may be left out.
int32_t optional_number(SwitchGroup& g, int32_t otherwise) {
  return is_digit(g.work[g.pos]) ? required_number(g) : otherwise;
}

// The rest of this argument, or else the next argument, which is consumed.
const char* file_name(SwitchGroup& g, CommandLine& line, const char* missing) {
  if (g.pos < g.work.size()) {
    const char* name = g.original + g.pos;
    g.pos = g.work.size();
    return name;
  }
  if (line.at + 1 < line.args.size()) return line.args[++line.at].c_str();
  put_to(g.ctx.messages, missing);
  print_usage(g.ctx, 1);
}

// A host without files or standard streams cannot honour a switch that
// names one; the conversion ends before anything is read.
void require_streams(ConversionContext& ctx, const char* what) {
  if (!ctx.host.has_streams()) fatal(ctx, 1, msg::kNeedsStreams, what);
}

void redirect_messages(ConversionContext& ctx, const char* name) {
  if (!ctx.host.redirect_messages(name)) fatal(ctx, 1, msg::kErrFileOpenFailed, name);
  // The new stream has its own style (a file is no terminal).
  update_message_style(ctx.messages);
}

void parse_switch_group(SwitchGroup& g, CommandLine& line) {
  ConversionOptions& o = g.options;
  for (char& c : g.work) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (g.work.size() == 1) {
    require_streams(g.ctx, "-");
    if (o.input_name[0] != '\0') fatal_message(g.ctx, 1, msg::kTooManyInputs);
    copy_name(g.ctx, o.input_name, "-");
    return;
  }
  while (g.pos < g.work.size()) {
    g.letter = g.pos;
    char letter = g.work[g.pos++];
    switch (letter) {
      case '?':
      case 'h':
        print_usage(g.ctx, 0);
      case 'a':
        o.timer_a = 1;
        break;
      case 'b':
        o.bend_interval = required_number(g);
        break;
      case 'c':
        require_streams(g.ctx, "-c");
        copy_name(g.ctx, o.output_name, "-");
        break;
      case 'd':
        o.fade_delay = required_number(g);
        break;
      case 'e':
        require_streams(g.ctx, "-e");
        redirect_messages(g.ctx, file_name(g, line, msg::kNoNameE));
        break;
      case 'f':
        o.fade_speed = required_number(g);
        break;
      case 'g':
        copy_name(g.ctx, o.signature_name, file_name(g, line, msg::kNoNameG));
        break;
      case 'i':
        o.reset_interval = optional_number(g, 0);
        break;
      case 'j':
        o.adjust_loops = 1;
        break;
      case 'l':
        o.loop_count = required_number(g);
        break;
      case 'm':
        o.fm_tracks = 1;
        break;
      case 'o':
        require_streams(g.ctx, "-o");
        copy_name(g.ctx, o.output_name, file_name(g, line, msg::kNoNameO));
        break;
      case 'r':
        o.release_limit = optional_number(g, -1);
        break;
      case 's':
        o.running_status_mode = 0;
        break;
      case 't':
        o.buffer_kb = required_number(g);
        break;
      case 'u':
        o.tempo_rounding = true;
        break;
      case 'x':
        o.exclusive_wait = required_number(g);
        break;
      default:
        print_split(g.ctx.messages, msg::kInvalidSwitch, std::tuple{g.work.c_str() + g.letter},
                    std::tuple{(g.original[0] + std::string(g.original + g.letter)).c_str()});
        refuse(g);
    }
  }
}

}  // namespace

void copy_name(ConversionContext& ctx, char* field, const char* name) {
  size_t n = std::strlen(name);
  if (n >= static_cast<size_t>(kNameCapacity)) fatal_message(ctx, 1, msg::kNameTooLong);
  std::memcpy(field, name, n + 1);
}

SwitchRange switch_range(char letter) {
  switch (letter) {
    case 'b': return {1, 127};
    // A buffer must hold at least the chunk header its converter writes
    // first, and may not pass the chunk size limit.
    case 't': return {1, kMaxBufferKb};
    case 'd':
    case 'l': return {0, INT32_MAX};
    default: return {0, 127};  // f, i, r, x: 8-bit settings
  }
}

void refuse_field(ConversionContext& ctx, const FieldRefusal& refused) {
  SwitchRange r = switch_range(refused.letter);
  const SplitMessage& message = refused.too_big ? msg::kNumberTooBig : msg::kInvalidNumber;
  print_split(ctx.messages, message, std::tuple{refused.field}, std::tuple{refused.field, r.low, r.high});
  exit_program(ctx, 1);
}

int32_t read_number(ConversionContext& ctx, const char* text, size_t& pos) {
  int32_t value = 0;
  while (is_digit(text[pos])) {
    int digit = text[pos] - '0';
    if (value > (INT32_MAX - digit) / 10) {
      put_to(ctx.messages, msg::kNumberOverflow);
      print_usage(ctx, 1);
    }
    value = value * 10 + digit;
    ++pos;
  }
  return value;
}

bool is_switch_group(ConversionContext& ctx, const char* arg) {
  if (arg[0] == '-') return arg[1] != '-';
  return arg[0] == '/' && !is_slash_path(ctx, arg);
}

bool names_file_in_next_argument(const char* group) {
  for (const char* p = group + 1; *p; ++p) {
    char c = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (c == 'e' || c == 'g' || c == 'o') return p[1] == '\0';
  }
  return false;
}

void parse_command_line(ConversionContext& ctx, CommandLine& line, ConversionOptions& options) {
  if (line.args.empty() && !line.source_given) print_usage(ctx, 0);
  bool names_only = false;  // after "--"
  bool pointed_to_batch = false;
  for (line.at = 0; line.at < line.args.size(); ++line.at) {
    const char* arg = line.args[line.at].c_str();
    if (std::strlen(arg) > kLongArgument) put_to(ctx.messages, msg::kOptionTooLong);
    if (!names_only && arg[0] == '-' && arg[1] == '-') {
      // Long options took effect before the banner; here they are checked
      // in their place among the switches.
      if (arg[2] == '\0') {
        names_only = true;
      } else {
        check_long_option(ctx, arg);
      }
      continue;
    }
    if (!names_only && is_switch_group(ctx, arg)) {
      SwitchGroup g{ctx, options, arg, arg};
      parse_switch_group(g, line);
    } else if (!line.source_given && options.input_name[0] == '\0') {
      copy_name(ctx, options.input_name, arg);
    } else {
      put_to(ctx.messages, msg::kThirdInputFile);
      // Once, and only in English: the Japanese text stays as it always was.
      if (!pointed_to_batch) put_to(ctx.messages, msg::kUseBatchForMany);
      pointed_to_batch = true;
    }
  }
}

// One line of the usage text, in the message style.
static void write_usage_line(ConversionContext& ctx, const char* line, bool to_messages) {
  if (to_messages) {
    put_to(ctx.messages, line);
    return;
  }
  const MessageStyle& style = ctx.messages.style;
  const char* text = message_in(line, style.language, style.encoding);
  std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
  ctx.host.write_standard_output(std::span(&piece, 1));
}

void write_usage(ConversionContext& ctx, bool to_messages) {
  // The Japanese texts of the last two switch lines are empty: its usage
  // text lists only the classic switches.
  for (const char* line : {msg::kUsage1, msg::kUsage2, msg::kUsage3, msg::kUsage4, msg::kUsage5,
                           msg::kUsage6, msg::kUsage7, msg::kUsage8, msg::kUsage9, msg::kUsage10,
                           msg::kUsage11, msg::kUsage12, msg::kUsage13, msg::kUsage14,
                           msg::kUsage15, msg::kUsageMoreSwitches, msg::kUsageLongOptions,
                           msg::kUsage16, msg::kUsage17, msg::kUsage18, msg::kUsageSeeHelp})
    write_usage_line(ctx, line, to_messages);
}

void write_help(ConversionContext& ctx, bool to_messages) {
  for (const char* line : {msg::kHelp, msg::kHelpBatch, msg::kUsage16, msg::kUsage17, msg::kUsage18})
    write_usage_line(ctx, line, to_messages);
}

void print_usage(ConversionContext& ctx, int status) {
  write_usage(ctx, false);
  exit_program(ctx, status);
}

}  // namespace kelvo::internal
