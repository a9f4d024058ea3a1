// Runs the built kelvo binary in a fresh temporary directory and collects
// its exit status, its standard output and error bytes, and the files it
// leaves behind.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace program_runner {

namespace fs = std::filesystem;

// True once process `pid` holds a file of `dir` open (other than the
// runner's own files); false when none appears within a minute (a slow
// sanitizer build on a busy machine) or the process ends.
// Whether process `pid` has ended (a child not yet reaped shows as a zombie).
inline bool has_ended(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() || stat[name_end + 2] == 'Z';
}

inline bool wait_until_open_in(pid_t pid, const fs::path& dir) {
  const std::string prefix = dir.string() + "/";
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    DIR* d = opendir(fds.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
      char link[4096];
      ssize_t n = readlink((fds + "/" + e->d_name).c_str(), link, sizeof link - 1);
      std::string target(link, n > 0 ? static_cast<size_t>(n) : 0);
      if (target.rfind(prefix, 0) == 0 && target.rfind(prefix + ".runner/", 0) != 0) found = true;
    }
    closedir(d);
    if (found) return true;
    if (has_ended(pid)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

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
  long peak_memory_kb = 0;  // the child's largest resident set
};

struct RunOptions {
  std::string stdin_bytes;
  long file_size_limit = -1;  // bytes a written file may reach, -1 = none
  long address_space_limit = -1;  // bytes of address space (ulimit -v), -1 = none
  std::string directory;      // where the program runs, below the sandbox; "" = the sandbox
  unsigned timeout_seconds = 0;  // a run still going then ends by SIGALRM, 0 = none
  std::string stderr_path;       // standard error goes here instead, when set
  // Locale variables to set for the run, as {"LANG", "C.UTF-8"} (the tests
  // run without any).
  std::vector<std::pair<std::string, std::string>> locale;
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

  // Names of every file below the directory, relative to it (the runner's
  // own files left out).
  std::set<std::string> tree() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      std::string rel = fs::relative(e.path(), dir_).string();
      if (rel.rfind(".runner", 0) != 0 && !e.is_directory()) names.insert(rel);
    }
    return names;
  }

  // Names of the entries in the directory (not recursive).
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  // Runs the binary with `args` (without the program name) in the directory.
  RunResult run(const std::vector<std::string>& args, const RunOptions& opt = {}) const {
    return finish(start(args, opt));
  }

  // Starts the binary as run does; finish waits for it and collects it.
  pid_t start(const std::vector<std::string>& args, const RunOptions& opt = {}) const {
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
      for (const auto& [name, value] : opt.locale) setenv(name.c_str(), value.c_str(), 1);
      int in = open(in_path.c_str(), O_RDONLY);
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(opt.stderr_path.empty() ? err_path.c_str() : opt.stderr_path.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      // The signals a test may send end the program as they do by default.
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
      if (opt.file_size_limit >= 0) {
        // Writes past the limit then fail with an error instead of a signal.
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{static_cast<rlim_t>(opt.file_size_limit), static_cast<rlim_t>(opt.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &r);
      }
      if (opt.address_space_limit >= 0) {
        rlimit r{static_cast<rlim_t>(opt.address_space_limit), static_cast<rlim_t>(opt.address_space_limit)};
        setrlimit(RLIMIT_AS, &r);
      }
      // The alarm stays set across exec: a run that hangs ends with it.
      if (opt.timeout_seconds > 0) alarm(opt.timeout_seconds);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  RunResult finish(pid_t pid) const {
    fs::path work = dir_ / ".runner";
    RunResult r;
    int wstatus = 0;
    rusage usage{};
    wait4(pid, &wstatus, 0, &usage);
    r.peak_memory_kb = usage.ru_maxrss;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = read_file(work / "stdout");
    r.err = read_file(work / "stderr");
    fs::remove_all(work);
    return r;
  }

 private:
  fs::path dir_;
};

}  // namespace program_runner
