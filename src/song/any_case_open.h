// Opening a file whose name may differ in ASCII case from the name asked
// for: the songs come from a system whose file names ignore case.
#pragma once

#include <cstdio>
#include <string>

// Opens `path` with `mode`; when no such file exists, opens the entry of the
// same directory whose name equals the last component ignoring ASCII case
// (the first such name in byte order). `opened` receives the path actually
// opened. Returns null when neither opens.
FILE* open_ignoring_case(const std::string& path, const char* mode, std::string& opened);

// The directory part of `path` including its last '/', or "" when it has none.
std::string directory_of(const std::string& path);
