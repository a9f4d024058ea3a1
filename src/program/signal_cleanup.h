// Removing named temporary files when SIGINT, SIGTERM, SIGHUP or SIGPIPE
// ends the program: the handler removes every file recorded here (one for
// each thread that is writing a destination), then the signal's default
// action ends the process, so its exit status is the signal's.
#pragma once

#include <signal.h>

namespace kelvo::internal {

// Keeps the handlers installed for as long as any holder lives, and puts
// the previous ones back when the last one goes; a signal the process
// ignores stays ignored. Threads may hold it at once.
class CleanupHandlers {
 public:
  CleanupHandlers();
  ~CleanupHandlers();
  CleanupHandlers(const CleanupHandlers&) = delete;
  CleanupHandlers& operator=(const CleanupHandlers&) = delete;
};

// Holds those signals back from the calling thread for as long as it
// lives, so that a step which creates, renames or removes the thread's
// recorded file and changes the record is not cut in two.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Records the calling thread's file for the handlers to remove; false when
// the name does not fit or too many threads have one recorded (nothing is
// recorded then). Call with the signals held, before the file is created.
bool record_temporary(const char* name);
// The calling thread's recorded name, or null when none is recorded.
const char* recorded_temporary();
// Forgets the calling thread's record; call with the signals held, once the
// file is gone or renamed.
void forget_temporary();

}  // namespace kelvo::internal
