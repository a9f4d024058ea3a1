// A conversion cancelled from outside through the request's flag: it stops
// within milliseconds of the flag, with status 13 and no MIDI file, however
// much work the song would still take.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/messages.h"
#include "kelvo/kelvo.h"
#include "fuzz_input.h"

namespace {

using Clock = std::chrono::steady_clock;

// A kept fuzz finding: modulated notes repeated until the bound of stepped
// clocks, about a second of work in a release build.
kelvo::Bytes long_running_song_input() {
  std::ifstream f(std::string(KELVO_SOURCE_DIR) + "/fuzz/regressions/clock-bound-modulated-notes", std::ios::binary);
  return kelvo::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Cancel, TheFlagStopsTheConversionWithNothingWritten) {
  const kelvo::Bytes input = long_running_song_input();
  ASSERT_FALSE(input.empty());
  const fuzz_input::Case c = fuzz_input::parse(input.data(), input.size());
  kelvo::Request request = fuzz_input::request_of(c);
  request.switches.push_back("--lang=en");

  std::atomic<bool> cancel{false};
  request.cancel = &cancel;
  auto started = Clock::now();
  kelvo::Result full = kelvo::convert(request);
  const auto whole = Clock::now() - started;
  EXPECT_EQ(full.status, 1);  // the bound of stepped clocks

  // Raised before the start, and raised by another thread on the way.
  for (int delay_ms : {0, 20}) {
    cancel.store(delay_ms == 0);
    std::thread raiser([&] {
      if (delay_ms == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      cancel.store(true);
    });
    started = Clock::now();
    kelvo::Result r = kelvo::convert(request);
    const auto took = Clock::now() - started;
    raiser.join();
    EXPECT_EQ(r.status, 13) << delay_ms;
    EXPECT_TRUE(r.midi.empty()) << delay_ms;
    EXPECT_TRUE(ends_with(r.messages, "\nError: the conversion was cancelled.\n")) << r.messages.substr(0, 200);
    EXPECT_LT(took, whole / 2 + std::chrono::milliseconds(delay_ms)) << delay_ms;
  }
}

}  // namespace
