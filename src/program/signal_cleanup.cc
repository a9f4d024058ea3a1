// A signal handler can reach static storage only: the record lives there,
// its name written in full before the flag that arms it is set.
#include "program/signal_cleanup.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace kelvo::internal {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct Record {
  char name[PATH_MAX + 64];
  volatile sig_atomic_t armed;
};
Record record;

extern "C" void remove_temporary_and_end(int signal_number) {
  if (record.armed) unlink(record.name);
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
  static_assert(sizeof kCleanupSignals / sizeof kCleanupSignals[0] == kSignalCount);
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_end;
  action.sa_mask = cleanup_signal_set();
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < kSignalCount; ++i) {
    installed_[i] = sigaction(kCleanupSignals[i], nullptr, &previous_[i]) == 0 &&
                    previous_[i].sa_handler != SIG_IGN && sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
}

CleanupHandlers::~CleanupHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed_[i]) sigaction(kCleanupSignals[i], &previous_[i], nullptr);
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t set = cleanup_signal_set();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool record_temporary(const char* name) {
  size_t n = std::strlen(name);
  if (n >= sizeof record.name) return false;
  std::memcpy(record.name, name, n + 1);
  record.armed = 1;
  return true;
}

const char* recorded_temporary() { return record.armed ? record.name : nullptr; }

void forget_temporary() { record.armed = 0; }

}  // namespace kelvo::internal
