// The bounds of a conversion's work (commands, stepped clocks) are divided
// by this in the fuzz build. There an input that runs into a bound takes
// seconds under the sanitizers and comparison tracing, and the fuzzer would
// spend its time on such inputs; with smaller bounds it reaches the same
// code, past the same checks, in a fraction of the time. Every other build
// keeps the bounds as they are.
#pragma once

#include <cstdint>

namespace kelvo::internal {

#ifdef KELVO_FUZZ_WORK_BOUNDS
inline constexpr int64_t kWorkBoundDivisor = 10;
#else
inline constexpr int64_t kWorkBoundDivisor = 1;
#endif

}  // namespace kelvo::internal
