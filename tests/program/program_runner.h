// Runs the built kelvo binary in a fresh temporary directory and collects
// its exit status, its standard output and error bytes, and the files it
// leaves behind.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace program_runner {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <typename ByteList>
inline std::string as_string(const ByteList& b) {
  return std::string(b.begin(), b.end());
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string stdin_bytes;
  long file_size_limit = -1;  // bytes a written file may reach, -1 = none
  std::string directory;      // where the program runs, below the sandbox; "" = the sandbox
};

// A temporary directory removed again at the end of the test.
class Sandbox {
 public:
  Sandbox() {
    char tmpl[] = "/tmp/kelvo_program_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  fs::path operator/(const std::string& name) const { return dir_ / name; }
  void put(const std::string& name, const std::string& bytes) const { write_file(dir_ / name, bytes); }
  std::string get(const std::string& name) const { return read_file(dir_ / name); }
  bool has(const std::string& name) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(dir_ / name, ec));
  }

  // Names of the entries in the directory (not recursive).
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  // Runs the binary with `args` (without the program name) in the directory.
  RunResult run(const std::vector<std::string>& args, const RunOptions& opt = {}) const {
    fs::path work = dir_ / ".runner";
    fs::create_directories(work);
    write_file(work / "stdin", opt.stdin_bytes);
    std::string out_path = (work / "stdout").string();
    std::string err_path = (work / "stderr").string();
    std::string in_path = (work / "stdin").string();

    std::vector<std::string> all = {KELVO_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
      if (chdir((dir_ / opt.directory).c_str()) != 0) _exit(126);
      int in = open(in_path.c_str(), O_RDONLY);
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (opt.file_size_limit >= 0) {
        // Writes past the limit then fail with an error instead of a signal.
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{static_cast<rlim_t>(opt.file_size_limit), static_cast<rlim_t>(opt.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &r);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    RunResult r;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    fs::remove_all(work);
    return r;
  }

 private:
  fs::path dir_;
};

}  // namespace program_runner
