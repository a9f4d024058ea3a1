// The range is reserved without backing: pages come into being when first
// written, in 2 MiB pieces where transparent large pages are on for it.
#include "base/block_arena.h"

#include <algorithm>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/address_guard.h"

namespace kelvo::internal {

namespace {

constexpr int64_t kLargePage = 2 * 1024 * 1024;
constexpr int64_t kBlockAlign = 64;
// Under AddressSanitizer the bytes right behind the last block are marked,
// so that a write past its end is caught there too.
constexpr int64_t kGuardZone = 64 * 1024;

int64_t align_up(int64_t v, int64_t to) { return (v + to - 1) / to * to; }

bool reserve_arena(BlockArena& a) {
  if (a.base) return true;
  if (a.unavailable) return false;
#ifdef __EMSCRIPTEN__
  // WebAssembly memory has no pages that come into being when written: the
  // whole range would be taken at once. The plain heap grows as needed.
  a.unavailable = true;
  return false;
#endif
  // Under a bound on address space the reservation would take room the
  // plain heap may need.
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) {
    a.unavailable = true;
    return false;
  }
  const int64_t mapped = kArenaBytes + kLargePage;
  void* m = mmap(nullptr, static_cast<size_t>(mapped), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) {
    a.unavailable = true;
    return false;
  }
  a.mapping = m;
  a.mapped = mapped;
  // Large pages need a start on a 2 MiB boundary.
  const auto start = reinterpret_cast<uintptr_t>(m);
  a.base = reinterpret_cast<char*>(align_up(static_cast<int64_t>(start), kLargePage));
  a.size = kArenaBytes;
  a.used = 0;
  a.reached = 0;
  const long page = sysconf(_SC_PAGESIZE);
  a.page = page > 0 ? page : 4096;
#ifdef MADV_HUGEPAGE
  madvise(a.base, static_cast<size_t>(a.size), MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
  return true;
}

// The last block now ends at `used`.
void end_last_block(BlockArena& a, int64_t used) {
  a.used = used;
  const int64_t zone = std::min(kGuardZone, a.size - a.used);
  guard_bytes(a.base + a.used, static_cast<size_t>(zone));
  a.reached = std::max(a.reached, a.used + zone);
}

}  // namespace

bool arena_holds(const BlockArena& a, const void* block) {
  const char* p = static_cast<const char*>(block);
  return a.base && p >= a.base && p < a.base + a.size;
}

void* arena_place(BlockArena& a, int64_t capacity) {
  if (!reserve_arena(a)) return nullptr;
  const int64_t offset = align_up(a.used, kBlockAlign);
  if (capacity > a.size - offset) return nullptr;
  end_last_block(a, offset + capacity);
  return a.base + offset;
}

bool arena_grow(BlockArena& a, void* block, int64_t old_capacity, int64_t capacity) {
  const int64_t offset = static_cast<char*>(block) - a.base;
  if (offset + old_capacity != a.used || capacity > a.size - offset) return false;
  end_last_block(a, offset + capacity);
  return true;
}

void arena_release(BlockArena& a, void* block, int64_t capacity) {
  char* start = static_cast<char*>(block);
  guard_bytes(start, static_cast<size_t>(capacity));
  const int64_t offset = start - a.base;
  if (offset + capacity == a.used) {
    a.used = offset;  // the next block takes these pages as they are
    return;
  }
  // A hole: its whole pages are given back, so they are not held to the end.
  const int64_t from = align_up(offset, a.page);
  const int64_t to = (offset + capacity) / a.page * a.page;
  if (to > from) madvise(a.base + from, static_cast<size_t>(to - from), MADV_DONTNEED);
}

void arena_close(BlockArena& a) {
  if (a.base) {
    open_bytes(a.base, static_cast<size_t>(a.reached));
    munmap(a.mapping, static_cast<size_t>(a.mapped));
  }
  a = BlockArena{};
}

}  // namespace kelvo::internal
