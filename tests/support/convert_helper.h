// Runs whole conversions in-process for tests: writes the ZMD bytes to a
// fresh temporary directory, runs the converter there with the given
// switches, hands back the status, the message bytes and the MIDI file, and
// removes the directory.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program/posix_host.h"
#include "midi_reader.h"
#include "zmd_builder.h"

using namespace kelvo::internal;

struct ConvertResult {
  int status = -1;
  std::string messages;  // everything written to the message stream (CP932 bytes)
  std::string out;       // standard output
  Bytes midi;            // the written .MID file; empty when none was written

  // Event lines of MTrk chunk k (0 = conductor).
  std::vector<std::string> events(size_t k) const {
    auto all = midi_reader::file_events(midi);
    return k < all.size() ? all[k] : std::vector<std::string>{};
  }
};

inline std::string read_file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_file_bytes(const std::filesystem::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary);
  f.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// Extra files (a signature file, MDD files) can be placed in the directory
// first with `files`: name -> contents.
inline ConvertResult convert_zmd(const Bytes& zmd, const std::vector<std::string>& switches = {},
                                 const std::vector<std::pair<std::string, std::string>>& files = {}) {
  ConvertResult r;
  char tmpl[] = "/tmp/kelvo_test_XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  write_file_bytes(dir / "song.zmd", std::string(zmd.begin(), zmd.end()));
  for (const auto& [name, contents] : files) write_file_bytes(dir / name, contents);

  std::vector<std::string> args = {"kelvo", (dir / "song.zmd").string(), "-o", (dir / "out.mid").string()};
  args.insert(args.end(), switches.begin(), switches.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  char* err_buf = nullptr;
  size_t err_len = 0;
  char* out_buf = nullptr;
  size_t out_len = 0;
  FILE* err = open_memstream(&err_buf, &err_len);
  FILE* out = open_memstream(&out_buf, &out_len);
  FILE* in = std::fopen("/dev/null", "rb");
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  std::filesystem::current_path(dir, ec);
  r.status = run_program(static_cast<int>(args.size()), argv.data(), in, out, err);
  std::filesystem::current_path(cwd, ec);
  std::fclose(in);
  std::fclose(err);
  std::fclose(out);
  r.messages.assign(err_buf, err_len);
  r.out.assign(out_buf, out_len);
  std::free(err_buf);
  std::free(out_buf);
  if (std::filesystem::exists(dir / "out.MID")) {
    std::string m = read_file_bytes(dir / "out.MID");
    r.midi.assign(m.begin(), m.end());
  }
  std::filesystem::remove_all(dir, ec);
  return r;
}
