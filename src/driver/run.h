// The conversion as a library call: runs one whole conversion with the
// given arguments (argv[0] is the program name) and streams, and returns the
// exit status. Nothing is kept between calls.
#pragma once

#include <cstdio>

int run_conversion(int argc, char** argv, FILE* std_in, FILE* std_out, FILE* std_err);
