/*
 * Starts threads one by one and returns them unjoined; the caller must join them before they are
 * destroyed.
 */
#include "program/worker_pool.h"

#include <system_error>

namespace kelvo::internal {

std::thread start_thread(const std::function<void()>& body) { return std::thread(body); }

Workers start_workers(int wanted, const std::function<void()>& body, const ThreadStart& start) {
  Workers workers;
  // Reserving first keeps push_back from running out of memory with threads already running.
  workers.threads.reserve(static_cast<size_t>(wanted > 0 ? wanted : 0));
  for (int k = 0; k < wanted; ++k) {
    try {
      workers.threads.push_back(start(body));
    } catch (const std::system_error& e) {
      workers.failure = e.what();
      break;
    }
  }
  return workers;
}

}  // namespace kelvo::internal
