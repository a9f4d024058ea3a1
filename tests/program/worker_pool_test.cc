/*
 * Checks that start_workers keeps the threads it already has when one fails to start, reports the
 * failure and gives up trying.
 */
#include "program/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

using namespace kelvo::internal;

namespace {

TEST(WorkerPool, ThreadsThatCannotStartLeaveTheOthersAtWork) {
  for (int can_start : {0, 2, 5}) {
    std::atomic<int> ran{0};
    int tried = 0;
    ThreadStart start = [&](const std::function<void()>& body) {
      if (++tried > can_start) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(body);
    };
    Workers workers = start_workers(5, [&] { ++ran; }, start);
    for (std::thread& t : workers.threads) t.join();
    EXPECT_EQ(workers.threads.size(), static_cast<size_t>(can_start));
    EXPECT_EQ(ran.load(), can_start);
    EXPECT_EQ(workers.failure.empty(), can_start == 5) << workers.failure;
    // The failing attempt is counted and none follows it: with 2 allowed, tried is 3; with all 5
    // allowed nothing fails and tried is 5.
    EXPECT_EQ(tried, std::min(can_start + 1, 5));
  }
}

}  // namespace
