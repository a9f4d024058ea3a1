// Marks memory as not to be touched, or open again, for AddressSanitizer;
// nothing in other builds.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KELVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_ASAN 1
#endif
#endif
#ifdef KELVO_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace kelvo::internal {

inline void guard_bytes(const void* start, size_t n) {
#ifdef KELVO_ASAN
  ASAN_POISON_MEMORY_REGION(start, n);
#else
  (void)start;
  (void)n;
#endif
}

inline void open_bytes(const void* start, size_t n) {
#ifdef KELVO_ASAN
  ASAN_UNPOISON_MEMORY_REGION(start, n);
#else
  (void)start;
  (void)n;
#endif
}

}  // namespace kelvo::internal
