// Threads take the songs in list order, one at a time, so the songs started
// are always a prefix of the list; the main thread writes what the user
// sees, in list order whatever order the songs finish in, and is the only
// thread that takes the signals that end a run (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE): they are blocked before any worker starts, so every thread
// inherits the block and the signal waits for the main thread's
// sigtimedwait. No song is ever cut off in the middle of its writing, and
// a signalled run still prints its summary and writes its report before it
// ends with the signal's status.
#include "program/batch.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/file_names.h"
#include "shaping/engine_state.h"
#include "base/report.h"
#include "program/batch_convert.h"
#include "program/batch_info.h"
#include "program/batch_options.h"
#include "program/batch_report.h"
#include "program/batch_songs.h"
#include "program/batch_text.h"
#include "program/destination.h"
#include "program/posix_host.h"
#include "program/signal_cleanup.h"
#include "program/worker_pool.h"

namespace kelvo::internal {

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  Run(const std::vector<SongEntry>& all, const SongSettings& with) : songs(all), settings(with) {}

  const std::vector<SongEntry>& songs;
  const SongSettings& settings;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<int> working{0};
  pthread_t main_thread = pthread_self();
  std::mutex lock;  // guards records, done and failed
  std::vector<std::optional<SongRecord>> records;
  size_t done = 0;
  size_t failed = 0;
  int signal = 0;  // the first signal that stopped the run (main thread only)
  Clock::time_point stopped_at{};
  std::atomic<bool> cancel{false};  // the running songs are cancelled
  bool beside_others = false;  // more than one song converts at a time
  std::vector<size_t> again;   // songs out of memory beside others
};

// Sent to the main thread by the last worker to end, so that the run ends
// when its songs do instead of at the main thread's next look. Blocked in
// every thread, it waits for the main thread's sigtimedwait.
int wake_signal() { return SIGRTMIN; }

void end_working(Run& run) {
  if (run.working.fetch_sub(1) == 1) pthread_kill(run.main_thread, wake_signal());
}

// The record of a song whose conversion threw std::bad_alloc. The message's newline is cut because
// first_line holds a line without its end.
SongRecord out_of_memory(const SongEntry& entry, const SongSettings& s) {
  SongRecord r;
  r.source = entry.source;
  r.status = 10;
  r.first_line = message_in(msg::kMallocFailed, s.style.language, s.style.encoding);
  if (!r.first_line.empty() && r.first_line.back() == '\n') r.first_line.pop_back();
  return r;
}

SongRecord convert_one(const Run& run, size_t i) {
  try {
    return convert_song(run.songs[i], run.settings);
  } catch (const std::bad_alloc&) {
    return out_of_memory(run.songs[i], run.settings);
  }
}

void keep(Run& run, size_t i, SongRecord record) {
  std::lock_guard<std::mutex> hold(run.lock);
  if (record.status != 0) ++run.failed;
  run.records[i] = std::move(record);
  ++run.done;
}

// Converts the next song; false when there is none or the run is stopped.
// A song that runs out of memory beside others waits to be converted
// again alone, so that what a song gives does not depend on the others.
bool work_on_next(Run& run) {
  if (run.stop.load()) return false;
  size_t i = run.next.fetch_add(1);
  if (i >= run.songs.size()) return false;
  SongRecord record = convert_one(run, i);
  if (record.status == 10 && run.beside_others) {
    std::lock_guard<std::mutex> hold(run.lock);
    run.again.push_back(i);
    return true;
  }
  keep(run, i, std::move(record));
  return true;
}

void work(Run& run) {
  while (work_on_next(run)) {
  }
  end_working(run);
}

// The affinity mask comes first because it may be narrower than the machine: a process bound to 2
// of 8 processors gets 2. hardware_concurrency may return 0.
int processors_available() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

// What the user sees while the songs run, and at the end.
struct Screen {
  FILE* err;
  FILE* out;
  const BatchOptions& options;
  bool terminal;
  Clock::time_point started;
  size_t shown = 0;  // songs whose line (or info) is written
  Clock::time_point drawn{};
  bool line_open = false;  // the progress line stands on the terminal

  void put(FILE* f, const std::string& text) { std::fwrite(text.data(), 1, text.size(), f); }
  double elapsed() const { return std::chrono::duration<double>(Clock::now() - started).count(); }

  // A name (or a line that holds one) as the terminal may show it: its
  // control characters written out (\x1b), so that a name cannot move the
  // cursor or change colours. Elsewhere the bytes stay as they are.
  std::string shown_name(const std::string& text) const {
    if (!terminal) return text;
    std::string out;
    for (char c : text) {
      unsigned char b = static_cast<unsigned char>(c);
      if ((b < 0x20 && c != '\t') || b == 0x7F) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", b);
        out += escape;
      } else {
        out += c;
      }
    }
    return out;
  }

  // Needed before other text goes to the terminal, or it would run into the progress line. Does
  // nothing when no such line stands there.
  void clear_line() {
    if (line_open) put(err, "\r\x1b[K");
    line_open = false;
  }

  void draw(size_t done, size_t total, size_t failed) {
    const MessageStyle& st = options.style;
    double t = elapsed();
    // Assumes the remaining songs take the average time so far: 3 of 12 done in 30 s gives 30 / 3
    // * 9 = 90 s. With none done there is no average.
    std::string left = done > 0 ? clock_time(t / static_cast<double>(done) * static_cast<double>(total - done)) : "?";
    std::string line = "\r";
    line += styled(st, msg::kBatchProgress, static_cast<int>(done), static_cast<int>(total),
                   static_cast<int>(failed), clock_time(t).c_str(), left.c_str());
    line += "\x1b[K";
    put(err, line);
    std::fflush(err);
    line_open = true;
    drawn = Clock::now();
  }

  void song_done(const SongRecord& r, size_t index, size_t total) {
    const MessageStyle& st = options.style;
    if (options.info && options.report.empty()) {
      clear_line();
      put(out, info_text(r, st, options.meta_text_utf8, !options.options.signature_file.empty()));
      std::fflush(out);
    }
    if (!options.batch || options.quiet || terminal || options.info) return;
    std::string result = message_in(result_text(r.result()), st.language, st.encoding);
    int n = static_cast<int>(index) + 1;
    int all = static_cast<int>(total);
    if (r.status != 0) {
      put(err, styled(st, msg::kBatchSongFailedLine, n, all, r.source.c_str(), result.c_str(), r.first_line.c_str()));
    } else {
      put(err, styled(st, msg::kBatchSongLine, n, all, r.source.c_str(), result.c_str()));
    }
  }

  // Writes what has finished, in list order, and redraws the progress line
  // now and then.
  void update(Run& run, bool finished) {
    // Pointers are collected under the lock and the songs printed after its release, so slow
    // output does not hold up the workers.
    std::vector<const SongRecord*> ready;
    size_t done, failed;
    {
      std::lock_guard<std::mutex> hold(run.lock);
      // Stops at the first empty slot: with songs 0 and 2 done and 1 running, only song 0 is
      // ready, and 2 waits for 1.
      while (shown + ready.size() < run.records.size() && run.records[shown + ready.size()])
        ready.push_back(&*run.records[shown + ready.size()]);
      done = run.done;
      failed = run.failed;
    }
    // A record, once stored, is not touched again by the workers.
    for (const SongRecord* r : ready) song_done(*r, shown++, run.records.size());
    bool progress = options.batch && terminal && !options.quiet;
    if (progress && (finished || Clock::now() - drawn >= std::chrono::milliseconds(100)))
      draw(done, run.records.size(), failed);
  }
};

// Takes a signal that has come, waiting for one up to `pause`. The first
// stops new songs; a second one, or 10 s after the first, cancels the songs
// still running.
void take_signal(Run& run, const sigset_t& ending, timespec pause) {
  sigset_t waited = ending;
  sigaddset(&waited, wake_signal());
  int got = sigtimedwait(&waited, nullptr, &pause);
  if (got > 0 && got != wake_signal()) {
    if (run.signal == 0) {
      run.signal = got;
      run.stopped_at = Clock::now();
    } else {
      run.cancel.store(true);
    }
    run.stop.store(true);
  }
  if (run.signal != 0 && Clock::now() - run.stopped_at >= std::chrono::seconds(10)) run.cancel.store(true);
}

void wait_for_songs(Run& run, Screen& screen, const sigset_t& ending) {
  while (run.working.load() > 0) {
    take_signal(run, ending, timespec{0, 20 * 1000 * 1000});
    screen.update(run, false);
  }
  screen.update(run, true);
}

// Without workers the songs are converted here, one at a time, with the
// signals looked for between them.
void convert_here(Run& run, Screen& screen, const sigset_t& ending) {
  while (work_on_next(run)) {
    take_signal(run, ending, timespec{0, 0});
    screen.update(run, false);
  }
  screen.update(run, true);
}

// The songs that ran out of memory beside others, now each alone, on a
// worker thread as before: that reuses the stack the system keeps of an
// ended thread, where the main thread's own would need more room.
void convert_again_alone(Run& run, Screen& screen, const sigset_t& ending) {
  if (run.again.empty()) return;
  // What the other songs held goes back to the system first.
  malloc_trim(0);
  std::sort(run.again.begin(), run.again.end());
  auto convert_them = [&run] {
    for (size_t i : run.again) keep(run, i, convert_one(run, i));
    end_working(run);
  };
  run.working.store(1);
  Workers worker = start_workers(1, convert_them);
  if (worker.threads.empty()) convert_them();
  wait_for_songs(run, screen, ending);
  for (std::thread& t : worker.threads) t.join();
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
  }
  return "SIGINT";
}

// On a terminal the per-song lines are not shown, so the end lists the songs
// with warnings too, as many as a screen holds.
constexpr int kWarningListed = 20;

std::string warning_list(const Screen& screen, const MessageStyle& st, const std::vector<const SongRecord*>& records) {
  std::string items;
  int listed = 0, more = 0;
  for (const SongRecord* r : records) {
    if (r->status != 0 || r->warnings == 0) continue;
    if (listed == kWarningListed) {
      ++more;
      continue;
    }
    items += styled(st, msg::kBatchWarningItem, screen.shown_name(r->source).c_str(),
                    screen.shown_name(r->first_line).c_str());
    ++listed;
  }
  if (listed == 0) return "";
  std::string text = message_in(msg::kBatchWarningList, st.language, st.encoding) + items;
  if (more > 0) text += styled(st, msg::kBatchMoreWarnings, more);
  return text;
}

void write_summary(Screen& screen, const std::vector<const SongRecord*>& records, const BatchTotals& totals,
                   int signal) {
  const BatchOptions& o = screen.options;
  const MessageStyle& st = o.style;
  screen.clear_line();
  std::string failures;
  for (const SongRecord* r : records) {
    if (r->status != 0) {
      failures += styled(st, msg::kBatchFailedItem, screen.shown_name(r->source).c_str(),
                         screen.shown_name(r->first_line).c_str());
    }
  }
  std::string text;
  if (totals.failed > 0) text += message_in(msg::kBatchFailedList, st.language, st.encoding) + failures;
  // Elsewhere each song's line tells its result; --info shows each song's warning.
  if (screen.terminal && !o.quiet && !(o.info && o.report.empty())) text += warning_list(screen, st, records);
  const int not_started = totals.found - static_cast<int>(records.size());
  if (signal == SIGINT) text += styled(st, msg::kBatchInterrupted, not_started);
  if (signal != 0 && signal != SIGINT) text += styled(st, msg::kBatchSignalled, signal_name(signal), not_started);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", totals.seconds);
  if (o.info) {
    text += styled(st, msg::kBatchInfoSummary, totals.found, totals.converted, totals.warnings, totals.failed,
                   seconds);
  } else {
    text += styled(st, msg::kBatchSummary, totals.found, totals.converted, totals.warnings, totals.failed,
                   totals.midi_bytes, seconds);
  }
  screen.put(screen.err, text);
}

// Whether a file of that name can be made: its directory exists and takes
// new files, and the name is not a directory.
bool can_create(const std::string& name) {
  std::string dir = directory_of(name);
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
}

// Writes the report; false when it cannot be written.
bool write_report(const BatchOptions& o, const std::vector<const SongRecord*>& records, const BatchTotals& totals,
                  FILE* out) {
  ReportSettings settings{o.style, o.meta_text_utf8};
  std::string text = report_format(o.report) == ReportFormat::kCsv ? csv_report(records, settings)
                                                                    : json_report(records, settings, totals);
  if (o.report == "-") {
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fflush(out) == 0 && !std::ferror(out);
  }
  std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return write_destination_file(o.report, std::span(&piece, 1)) == WriteStatus::kWritten;
}

int exit_status(const std::vector<const SongRecord*>& records, size_t total, bool batch, int signal) {
  if (signal != 0) return 128 + signal;
  // One song without --batch ends as the single-song program would.
  if (!batch && total == 1 && records.size() == 1) return records[0]->status;
  if (total == 0) return 1;
  for (const SongRecord* r : records) {
    if (r->status != 0) return 1;
  }
  return 0;
}

}  // namespace

int run_batch(int argc, char** argv, FILE* std_in, FILE* std_out, FILE* std_err) {
  PosixHost host(std_in, std_out, std_err);
  ShapingState shaping;
  ConversionContext ctx(host, shaping);
  BatchOptions o;
  int status = read_batch_options(ctx, argc, argv, o);
  if (status >= 0) return status;

  // Under a bound on address space the allocator's arenas, 64 MiB of it
  // each, are what keeps threads from starting and songs from converting
  // (measured at 300 MB and 15 jobs: 11 threads started, all 15 with two
  // arenas); without a bound they cost nothing and stay as they are.
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 2);

  sigset_t ending;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&ending, signal_number);
  sigset_t blocked = ending;
  sigaddset(&blocked, wake_signal());
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  // Installed once for the run: each song's write then finds them in place
  // instead of installing and restoring them under a lock every thread takes.
  CleanupHandlers handlers;
  // A report that cannot be written is known before any song is converted.
  if (!o.report.empty() && o.report != "-" && !can_create(o.report)) {
    std::fputs(styled(o.style, msg::kBatchReportFailed, o.report.c_str()).c_str(), std_err);
    return 1;
  }

  Screen screen{std_err, std_out, o, isatty(fileno(std_err)) == 1, Clock::now()};
  std::vector<SongEntry> songs = find_songs(o.paths);
  if (!o.info) plan_destinations(songs, o.out_dir);

  SongSettings settings;
  settings.options = o.options;
  settings.style = o.style;
  settings.write = !o.info;
  settings.keep_messages = !o.report.empty() && report_format(o.report) == ReportFormat::kJson;
  settings.describe = o.info || settings.keep_messages;
  settings.files = &host;
  OutFolders folders;
  settings.folders = &folders;

  Run run(songs, settings);
  settings.cancel = &run.cancel;
  run.records.resize(songs.size());
  int jobs = o.jobs > 0 ? o.jobs : processors_available();
  if (static_cast<size_t>(jobs) > songs.size()) jobs = static_cast<int>(std::max<size_t>(songs.size(), 1));
  run.working.store(jobs);
  run.beside_others = jobs > 1;
  Workers workers = start_workers(jobs, [&run] { work(run); });
  const int started = static_cast<int>(workers.threads.size());
  run.working.fetch_sub(jobs - started);
  if (started < jobs) {
    screen.clear_line();
    std::fputs(styled(o.style, msg::kBatchFewerWorkers, started, jobs, workers.failure.c_str()).c_str(), std_err);
  }
  if (started == 0) {
    run.beside_others = false;
    convert_here(run, screen, ending);
  } else {
    wait_for_songs(run, screen, ending);
  }
  for (std::thread& t : workers.threads) t.join();
  convert_again_alone(run, screen, ending);

  std::vector<const SongRecord*> records;
  for (const std::optional<SongRecord>& r : run.records) {
    if (r) records.push_back(&*r);
  }
  // A signal that came while the last songs ended still ends the run by it.
  timespec now{0, 0};
  if (run.signal == 0) run.signal = std::max(0, sigtimedwait(&ending, nullptr, &now));
  BatchTotals totals = add_up(records, songs.size(), screen.elapsed());
  if (o.batch) write_summary(screen, records, totals, run.signal);
  if (songs.empty()) std::fputs(message_in(msg::kBatchNoSongs, o.style.language, o.style.encoding), std_err);
  status = exit_status(records, songs.size(), o.batch, run.signal);
  if (!o.report.empty() && !write_report(o, records, totals, std_out)) {
    std::fputs(styled(o.style, msg::kBatchReportFailed, o.report.c_str()).c_str(), std_err);
    if (status == 0) status = 1;
  }
  // A report on standard output into a pipe that has closed ends the run as
  // the closed pipe does.
  if (run.signal == 0 && sigtimedwait(&ending, nullptr, &now) == SIGPIPE) status = 128 + SIGPIPE;
  return status;
}

}  // namespace kelvo::internal
