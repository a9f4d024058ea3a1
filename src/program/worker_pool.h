// Starting the threads of a run over many songs. A thread the system will
// not start (too little address space, too many processes) is no reason
// to give up the run: it goes on with the threads it has.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::internal {

// Starts one thread running `body`; throws std::system_error when it cannot.
using ThreadStart = std::function<std::thread(const std::function<void()>& body)>;

std::thread start_thread(const std::function<void()>& body);

struct Workers {
  std::vector<std::thread> threads;
  // The system's words for why the next thread did not start; empty when
  // every thread wanted was started.
  std::string failure;
};

// Starts up to `wanted` threads running `body`, stopping at the first that
// cannot be started.
Workers start_workers(int wanted, const std::function<void()>& body, const ThreadStart& start = start_thread);

}  // namespace kelvo::internal
