// A signal handler can reach static storage only. Each thread writes its
// temporary's name into a buffer of its own, then publishes a pointer to it
// in the shared table the handler walks; a lock-free atomic pointer is safe
// to read there.
//
// Holding the signals back covers only the thread that holds them: another
// thread may take the signal while this one creates or renames its file.
// So the handler first stops new steps, waits for the running ones (each a
// few system calls), and only then removes the files.
#include "program/signal_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace kelvo::internal {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

// More than the songs a batch writes at once.
constexpr int kMaxRecords = 1100;
static_assert(std::atomic<const char*>::is_always_lock_free);
std::atomic<const char*> armed[kMaxRecords];

struct OwnRecord {
  char name[PATH_MAX + 64];
  int slot = -1;
};
thread_local OwnRecord own;

// Threads inside a held step, and whether a handler is ending the process.
std::atomic<int> held_steps{0};
std::atomic<bool> ending{false};
thread_local int held_depth = 0;

std::mutex handlers_lock;
int handlers_holders = 0;
struct sigaction previous[kSignalCount];
bool installed[kSignalCount];

extern "C" void remove_temporaries_and_end(int signal_number) {
  ending.store(true);
  while (held_steps.load() > 0) {
  }
  for (std::atomic<const char*>& slot : armed) {
    const char* name = slot.load(std::memory_order_acquire);
    if (name) unlink(name);
  }
  // SA_RESETHAND has put back the default action; the signal raised again
  // is delivered when the handler returns and ends the process with it.
  raise(signal_number);
}

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

CleanupHandlers::CleanupHandlers() {
  std::lock_guard<std::mutex> lock(handlers_lock);
  if (handlers_holders++ > 0) return;
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  action.sa_mask = cleanup_signal_set();
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < kSignalCount; ++i) {
    installed[i] = sigaction(kCleanupSignals[i], nullptr, &previous[i]) == 0 &&
                   previous[i].sa_handler != SIG_IGN && sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
}

CleanupHandlers::~CleanupHandlers() {
  std::lock_guard<std::mutex> lock(handlers_lock);
  if (--handlers_holders > 0) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed[i]) sigaction(kCleanupSignals[i], &previous[i], nullptr);
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t set = cleanup_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
  if (held_depth++ > 0) return;
  held_steps.fetch_add(1);
  if (ending.load()) {
    // The process is ending: this thread starts nothing more. Its signals
    // are held, so it waits here until the process is gone.
    held_steps.fetch_sub(1);
    for (;;) pause();
  }
}

SignalsHeld::~SignalsHeld() {
  if (--held_depth == 0) held_steps.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool record_temporary(const char* name) {
  forget_temporary();
  size_t n = std::strlen(name);
  if (n >= sizeof own.name) return false;
  std::memcpy(own.name, name, n + 1);
  for (int i = 0; i < kMaxRecords; ++i) {
    const char* none = nullptr;
    if (armed[i].compare_exchange_strong(none, own.name, std::memory_order_release)) {
      own.slot = i;
      return true;
    }
  }
  return false;
}

const char* recorded_temporary() { return own.slot >= 0 ? own.name : nullptr; }

void forget_temporary() {
  if (own.slot < 0) return;
  armed[own.slot].store(nullptr, std::memory_order_release);
  own.slot = -1;
}

}  // namespace kelvo::internal
