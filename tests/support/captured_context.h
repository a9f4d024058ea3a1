// A conversion context whose message stream and standard output are kept in
// memory, for calling driver functions directly and reading what they wrote.
// Files are the real file system's.
#pragma once

#include <iconv.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/context.h"
#include "shaping/engine_state.h"
#include "capturing_host.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"

using namespace kelvo::internal;

class CapturedContext {
 public:
  explicit CapturedContext(FILE* std_in = stdin) : host(std_in), ctx(host, shaping) { mem_master_init(ctx); }
  CapturedContext(const CapturedContext&) = delete;
  CapturedContext& operator=(const CapturedContext&) = delete;

  std::string messages() { return host.messages(); }
  std::string out() { return host.standard_output(); }

  // Runs `body`; returns the status it ended the conversion with, or -1 when
  // it returned normally.
  template <typename Body>
  int status_of(Body body) {
    try {
      body();
    } catch (const ConversionExit& e) {
      return e.status;
    }
    return -1;
  }

  CapturingHost host;
  ShapingState shaping;
  ConversionContext ctx;
};

// printf into a string, for expected messages built from msg:: formats.
inline std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* s = nullptr;
  int n = vasprintf(&s, format, args);
  va_end(args);
  std::string out = n >= 0 ? std::string(s, static_cast<size_t>(n)) : std::string();
  std::free(s);
  return out;
}

// The whole usage text as print_usage writes it.
inline std::string usage_text() {
  std::string s;
  for (const char* line : {msg::kUsage1, msg::kUsage2, msg::kUsage3, msg::kUsage4, msg::kUsage5,
                           msg::kUsage6, msg::kUsage7, msg::kUsage8, msg::kUsage9, msg::kUsage10,
                           msg::kUsage11, msg::kUsage12, msg::kUsage13, msg::kUsage14,
                           msg::kUsage15, msg::kUsage16, msg::kUsage17, msg::kUsage18, msg::kUsageSeeHelp})
    s += line;
  return s;
}

// The answer to --help, in the same style.
inline std::string help_text() {
  std::string s;
  for (const char* line : {msg::kHelp, msg::kHelpBatch, msg::kUsage16, msg::kUsage17, msg::kUsage18}) s += line;
  return s;
}

// UTF-8 text in code page 932, converted independently of the build's table.
inline std::string cp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* o = out.data();
  size_t out_left = out.size();
  size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<iconv failed>";
  out.resize(out.size() - out_left);
  return out;
}
