// Test fixture for the conductor-track converters: a context whose message
// stream is captured, ZMD images with guard bytes, temporary files, and the
// common section run on a section or a whole file.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/context.h"
#include "shaping/engine_state.h"
#include "capturing_host.h"
#include "base/messages.h"
#include "base/report.h"
#include "base/tracked_memory.h"
#include "midi_reader.h"
#include "song/common_section.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

// printf into a string (for expected messages built from msg:: texts).
inline std::string format(const char* fmt, ...) {
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// A fresh directory under the test temp dir, removed with its files.
class TempDir {
 public:
  TempDir() {
    std::string pattern = "/tmp/kelvo_song_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    path_ = mkdtemp(buf.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // Writes `content` to dir/name and returns the full path.
  std::string write(const std::string& name, const std::string& content) {
    std::string full = path_ + "/" + name;
    FILE* f = std::fopen(full.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return full;
  }

 private:
  std::string path_;
};

// Joins lines with CR LF after each.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

struct CommonSetup {
  int32_t wait = 0;             // -X
  int32_t reset_interval = -1;  // -I
  bool rounding = false;        // -U
  int32_t buffer_kb = 16;
  SignatureList signatures;
  CopyrightText copyright;
  const char* source_name = nullptr;
};

struct CommonRun {
  int status = -1;  // exit status when the conversion was ended, else -1
  Bytes chunk;      // the whole chunk, header included
  std::vector<std::string> events;
  int32_t chunk_size = 0;
  int32_t start_offset = 0;
  int32_t timebase = 0;
  int32_t end_offset = 0;
  std::string messages;
};

// The capturing host, counting the MDD files it finds and reads.
class CountingHost : public CapturingHost {
 public:
  FileContents read_file(const std::string& name, FileUse use, int64_t limit) override {
    FileContents file = CapturingHost::read_file(name, use, limit);
    if (use == FileUse::kMdd && file.status != ReadStatus::kMissing) ++mdd_reads;
    return file;
  }
  int mdd_reads = 0;
};

class ConductorTest : public ::testing::Test {
 protected:
  void SetUp() override { mem_master_init(ctx); }

  // Everything written to the message stream since the last call.
  std::string take_messages() {
    std::string all = host.messages();
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

  ZmdImage load(const Bytes& file) {
    ZmdImage img;
    img.size = static_cast<int32_t>(file.size());
    img.data = static_cast<uint8_t*>(tracked_alloc(ctx, file.size() + kGuardBytes, "zbuf"));
    std::memcpy(img.data, file.data(), file.size());
    std::memset(img.data + file.size(), 0xFF, kGuardBytes);
    return img;
  }

  // A fresh conversion state, as after a finished or ended conversion.
  void restart() {
    release_all(ctx);
    ctx.waves = WaveTable{};
    ctx.midi = MidiState{};
    mem_master_init(ctx);
  }

  // Runs makecommon on a fresh state; the context keeps what it left.
  CommonRun run_file(const Bytes& file, CommonSetup setup = {}) {
    restart();
    CommonRun run;
    ctx.tempo_rounding = setup.rounding;
    try {
      ZmdImage zmd = load(file);
      TrackBuffer conductor;
      conductor.capacity = setup.buffer_kb * 1024;
      conductor.data = static_cast<uint8_t*>(tracked_alloc(ctx, static_cast<size_t>(conductor.capacity), "MTrk[0]"));
      CommonResult result;
      run.start_offset = setup.wait;
      TrackBuffer out = makecommon(ctx, zmd, conductor, setup.buffer_kb, result, run.start_offset,
                                   setup.reset_interval, setup.signatures, setup.copyright, setup.source_name,
                                   run.chunk_size, run.end_offset);
      run.timebase = result.timebase;
      run.chunk.assign(out.data, out.data + run.chunk_size);
      run.events = midi_reader::chunk_events(run.chunk.data());
      EXPECT_EQ(midi_reader::be32(run.chunk.data() + 4), static_cast<uint32_t>(run.chunk_size - 8));
    } catch (const ConversionExit& e) {
      run.status = e.status;
    }
    run.messages = take_messages();
    return run;
  }

  CommonRun run_section(const Bytes& section, CommonSetup setup = {}) {
    ZmdBuilder b;
    b.common(section);
    return run_file(b.build(), setup);
  }

  CountingHost host;
  ShapingState shaping;
  ConversionContext ctx{host, shaping};

 private:
  size_t seen_ = 0;
};

// A signature list from (bar, code) pairs.
inline SignatureList signature_list(const std::vector<std::pair<int, int>>& pairs) {
  SignatureList list;
  size_t i = 0;
  for (auto [bar, code] : pairs) {
    list.words[i++] = static_cast<int16_t>(bar);
    list.words[i++] = static_cast<int16_t>(code);
  }
  list.words[i] = -1;
  return list;
}

inline std::vector<std::pair<int, int>> signature_pairs(const SignatureList& list) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < kSignaturePairs && list.words[2 * i] != -1; ++i)
    out.push_back({list.words[2 * i], list.words[2 * i + 1]});
  return out;
}
