// The program's outside world: files by their POSIX names (found in another
// ASCII case when the exact name does not exist), standard input and output,
// and the message stream on standard error or the -e file.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/host.h"
#include "program/locale_style.h"

namespace kelvo::internal {

// Reads the file `name` as the program does (Host::read_file): found in
// another ASCII case when the exact name does not exist, side files only
// when they are regular files. Touches no stream, so any thread may call it.
FileContents read_posix_file(const std::string& name, FileUse use, int64_t limit);

class PosixHost : public Host {
 public:
  // The streams stay the caller's and must outlive the host. The message
  // stream is made unbuffered when it has a file descriptor (an in-memory
  // stream keeps its own buffering: such streams cannot be unbuffered).
  PosixHost(FILE* std_in, FILE* std_out, FILE* std_err);
  // Closes an -e file.
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  FileContents read_file(const std::string& name, FileUse use, int64_t limit) override;
  FileContents read_source(const std::string& name, int64_t limit, const ByteRoom& room) override;
  bool is_file(const std::string& name) override;
  bool is_device(const std::string& name) override;
  bool is_directory(const std::string& name) override;
  void write_messages(const char* bytes, size_t size) override;
  bool redirect_messages(const std::string& name) override;
  std::optional<MessageFailure> message_failure() const override { return message_failure_; }
  void write_original_error(const char* bytes, size_t size) override;
  bool write_standard_output(BytePieces pieces) override;
  WriteStatus write_destination(const std::string& name, BytePieces pieces) override;
  int destination_error() const override { return destination_error_; }
  bool same_file(const std::string& a, const std::string& b) override;
  bool has_streams() const override { return true; }
  // The style the locale gives the message stream, a terminal or not (the
  // locale is read from the environment once).
  MessageStyle message_style() override;
  bool output_is_terminal() const override;

  // The stream messages go to now: standard error or the -e file.
  FILE* message_stream() const { return messages_; }

 private:
  FILE* std_in_;
  FILE* std_out_;
  FILE* std_err_;
  FILE* messages_;
  bool messages_owned_ = false;
  std::string messages_name_;  // the -e file's, once there is one
  std::optional<MessageFailure> message_failure_;
  std::optional<LocaleFacts> locale_;
  int destination_error_ = 0;
};

// One run of the program with the given streams: its exit status.
int run_program(int argc, char** argv, FILE* std_in, FILE* std_out, FILE* std_err);

}  // namespace kelvo::internal
