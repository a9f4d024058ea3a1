/*
 * Turns long options into settings in two steps that share one classifier, parse_long_option.
 * read_long_options scans the arguments first, stores language and encodings, and answers a help
 * or version request; it reports nothing about a bad option. check_long_option classifies a single
 * argument again and refuses it if it is bad, by which time the message style has been set. Option
 * names must match exactly, while the values of --lang, --encoding and --meta-text are compared
 * without regard to case.
 */
#include "driver/long_options.h"

#include <strings.h>

#include <cstring>
#include <span>
#include <string>

#include "base/context.h"
#include "base/host.h"
#include "base/messages.h"
#include "base/report.h"
#include "driver/command_line.h"

namespace kelvo::internal {

namespace {

enum class Kind { kHelp, kVersion, kLang, kEncoding, kMetaText, kBatchOnly, kUnknown, kBadValue };

// `values` is read only when a bad value is refused; it points at string literals, so copies of
// the struct may outlive the parse.
struct LongOption {
  Kind kind = Kind::kUnknown;
  bool second = false;        // the second value: en, utf-8
  const char* values = "";    // the values allowed, for the refusal
};

// The value after "name=", or null when `arg` is not that option.
const char* value_of(const char* arg, const char* name) {
  // For "--lang=en", n is 6 and the result points at "en". "--language=en" shares the prefix but
  // has 'u' at index 6, so it is no match and ends as unknown.
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return nullptr;
  if (arg[n] == '\0') return arg + n;  // no value: refused as a bad one
  return arg[n] == '=' ? arg + n + 1 : nullptr;
}

bool is_utf8(const char* v) { return strcasecmp(v, "utf-8") == 0 || strcasecmp(v, "utf8") == 0; }

LongOption encoding_option(Kind kind, const char* v) {
  const char* values = "cp932, utf-8";
  if (strcasecmp(v, "cp932") == 0) return {kind, false, values};
  if (is_utf8(v)) return {kind, true, values};
  return {Kind::kBadValue, false, values};
}

LongOption parse_long_option(const char* arg) {
  if (std::strcmp(arg, "--help") == 0) return {Kind::kHelp};
  if (std::strcmp(arg, "--version") == 0) return {Kind::kVersion};
  if (const char* v = value_of(arg, "--lang")) {
    const char* values = "ja, en";
    if (strcasecmp(v, "ja") == 0) return {Kind::kLang, false, values};
    if (strcasecmp(v, "en") == 0) return {Kind::kLang, true, values};
    return {Kind::kBadValue, false, values};
  }
  if (const char* v = value_of(arg, "--encoding")) return encoding_option(Kind::kEncoding, v);
  if (const char* v = value_of(arg, "--meta-text")) return encoding_option(Kind::kMetaText, v);
  // The options of the runs over many songs, which have their own parser.
  for (const char* name : {"--out-dir", "--jobs", "--report", "--quiet"}) {
    // Only a non-null result counts: "--jobs" and "--jobs=4" both match, and the value is not
    // looked at.
    if (value_of(arg, name)) return {Kind::kBatchOnly};
  }
  return {Kind::kUnknown};
}

void write_out(ConversionContext& ctx, const char* text) {
  if (!ctx.host.has_streams()) {
    put_last(ctx.messages, text);
    return;
  }
  std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
  ctx.host.write_standard_output(std::span(&piece, 1));
}

}  // namespace

void apply_message_choices(ConversionContext& ctx, const ConversionOptions& options) {
  ctx.messages.language = options.language;
  ctx.messages.encoding = options.encoding;
  update_message_style(ctx.messages);
}

void read_long_options(ConversionContext& ctx, CommandLine& line, ConversionOptions& options) {
  Kind answer = Kind::kUnknown;  // --help or --version, whichever comes first
  size_t answered = 0;
  bool decided = false;          // a bad long option before them is refused instead
  for (size_t index = 0; index < line.args.size(); ++index) {
    const char* arg = line.args[index].c_str();
    if (std::strcmp(arg, "--") == 0) break;
    if (std::strncmp(arg, "--", 2) != 0) {
      // The next argument is a name even if it looks like an option: in "-o --help" no help is
      // asked for. If the group is the last argument, the index merely passes the end and the loop
      // stops.
      if (is_switch_group(ctx, arg) && names_file_in_next_argument(arg)) ++index;
      continue;
    }
    LongOption o = parse_long_option(arg);
    switch (o.kind) {
      case Kind::kLang:
        options.language = o.second ? Language::kEnglish : Language::kJapanese;
        break;
      case Kind::kEncoding:
        options.encoding = o.second ? TextEncoding::kUtf8 : TextEncoding::kCp932;
        break;
      case Kind::kMetaText:
        options.meta_text_utf8 = o.second;
        break;
      case Kind::kHelp:
      case Kind::kVersion:
        if (!decided) {
          answer = o.kind;
          answered = index;
        }
        // The scan goes on after the decision, so "--help --lang=en" still gives English help.
        // With "--bogus --help" the answer stays kUnknown and no help is written here.
        decided = true;
        break;
      case Kind::kBatchOnly:
      case Kind::kUnknown:
      case Kind::kBadValue:
        decided = true;
        break;
    }
  }
  // Must follow the whole scan and precede the answers below; when an option is repeated, the last
  // good value holds.
  apply_message_choices(ctx, options);
  line.at = answered;
  if (answer == Kind::kHelp) {
    write_help(ctx, !ctx.host.has_streams());
    exit_program(ctx, 0);
  }
  if (answer == Kind::kVersion) {
    write_out(ctx, "kelvo " KELVO_VERSION "\n");
    exit_program(ctx, 0);
  }
}

void check_long_option(ConversionContext& ctx, const char* arg) {
  LongOption o = parse_long_option(arg);
  if (o.kind == Kind::kUnknown) {
    print_to(ctx.messages, msg::kUnknownOption, arg);
    print_usage(ctx, 1);
  }
  if (o.kind == Kind::kBatchOnly) {
    // Cuts the value off for the message: "--jobs=4" is named as "--jobs".
    std::string name(arg, std::strcspn(arg, "="));
    fatal(ctx, 1, msg::kBatchOnlyOption, name.c_str());
  }
  if (o.kind == Kind::kBadValue) {
    print_to(ctx.messages, msg::kBadOptionValue, arg, o.values);
    print_usage(ctx, 1);
  }
}

}  // namespace kelvo::internal
