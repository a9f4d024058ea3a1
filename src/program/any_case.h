// Opening a file whose name differs only in ASCII case, as the songs' home
// system, which ignored case, let them name each other.
#pragma once

#include <cstdio>
#include <string>

namespace kelvo::internal {

// Opens `name` for reading, with `flags` (such as O_NONBLOCK) added to the
// open(2) flags, as a file descriptor: a stream would take the C library's
// lock of all streams twice a file, which threads reading many small files
// queue for. When no file has exactly
// that name, a file in the same directory whose name matches it ignoring
// ASCII case is opened instead (the first such name in byte order). On
// success `opened` (when not null) receives the name actually opened, which
// always has the length of `name`. Returns -1 when neither exists or the
// open fails.
int open_file_any_case(const char* name, int flags, std::string* opened = nullptr);

}  // namespace kelvo::internal
