// The outside world of a conversion in memory: the source is the request's
// bytes under the request's name, every other file comes from the request's
// reader, and messages and the MIDI file go into the result. There is no
// file system to write and there are no standard streams.
#pragma once

#include <string>

#include "base/host.h"
#include "kelvo/kelvo.h"

namespace kelvo::internal {

class MemoryHost : public Host {
 public:
  // The request and the result must outlive the host.
  MemoryHost(const kelvo::Request& request, kelvo::Result& result) : request_(request), result_(result) {}

  FileContents read_file(const std::string& name, FileUse use, int64_t limit) override;
  FileContents read_source(const std::string& name, int64_t limit, const ByteRoom& room) override;
  const std::atomic<bool>* cancel_flag() const override { return request_.cancel; }
  bool is_file(const std::string& name) override;
  bool is_device(const std::string& name) override;
  bool is_directory(const std::string& name) override;
  void write_messages(const char* bytes, size_t size) override;
  bool redirect_messages(const std::string& name) override;
  bool write_standard_output(BytePieces pieces) override;
  WriteStatus write_destination(const std::string& name, BytePieces pieces) override;
  bool has_streams() const override { return false; }
  // Records the track in the result's track list.
  void note_track(int32_t track_index, const TrackClass& track) override;
  // Records the warning in the result's list of warnings.
  void note_warning(std::string_view text) override;
  // Records each side file once, in the result.
  void note_side_file(const std::string& name, FileUse use, bool found) override;
  // Records every message, in the result.
  bool keeps_records() const override { return true; }
  void note_message(MessageKind kind, std::string_view text, size_t written) override;

 private:
  const kelvo::Request& request_;
  kelvo::Result& result_;
};

}  // namespace kelvo::internal
