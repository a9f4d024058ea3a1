// The program's host with its message stream and standard output kept in
// memory: files are the real file system's, and what the conversion writes
// to the streams can be read back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program/posix_host.h"

using namespace kelvo::internal;

// The two in-memory streams, made before the host that writes to them and
// closed after it.
struct MemoryStreams {
  MemoryStreams() {
    err = open_memstream(&err_buf, &err_len);
    out = open_memstream(&out_buf, &out_len);
  }
  ~MemoryStreams() {
    std::fclose(err);
    std::fclose(out);
    std::free(err_buf);
    std::free(out_buf);
  }
  MemoryStreams(const MemoryStreams&) = delete;
  MemoryStreams& operator=(const MemoryStreams&) = delete;

  FILE* err = nullptr;
  FILE* out = nullptr;
  char* err_buf = nullptr;
  char* out_buf = nullptr;
  size_t err_len = 0;
  size_t out_len = 0;
};

class CapturingHost : private MemoryStreams, public PosixHost {
 public:
  explicit CapturingHost(FILE* std_in = stdin) : MemoryStreams(), PosixHost(std_in, out, err) {}

  // Everything written to the message stream (until an -e file took it).
  std::string messages() {
    std::fflush(err);
    return std::string(err_buf, err_len);
  }
  std::string standard_output() {
    std::fflush(out);
    return std::string(out_buf, out_len);
  }
  bool messages_redirected() const { return message_stream() != err; }
};
