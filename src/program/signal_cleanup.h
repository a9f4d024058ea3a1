// Removing a named temporary file when SIGINT, SIGTERM, SIGHUP or SIGPIPE
// ends the program: the handler removes the file recorded here, then the
// signal's default action ends the process, so its exit status is the
// signal's.
#pragma once

#include <signal.h>

namespace kelvo::internal {

// Installs the handlers for as long as it lives and puts the previous ones
// back after; a signal the process ignores stays ignored.
class CleanupHandlers {
 public:
  CleanupHandlers();
  ~CleanupHandlers();
  CleanupHandlers(const CleanupHandlers&) = delete;
  CleanupHandlers& operator=(const CleanupHandlers&) = delete;

 private:
  static constexpr int kSignalCount = 4;
  struct sigaction previous_[kSignalCount];
  bool installed_[kSignalCount];
};

// Holds those signals back for as long as it lives, so that a step which
// creates, renames or removes the recorded file and changes the record is
// not cut in two.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Records the file the handlers remove; false when the name does not fit
// (nothing is recorded then). Call with the signals held, before the file
// is created.
bool record_temporary(const char* name);
// The recorded name, or null when none is recorded.
const char* recorded_temporary();
// Forgets the record; call with the signals held, once the file is gone or
// renamed.
void forget_temporary();

}  // namespace kelvo::internal
