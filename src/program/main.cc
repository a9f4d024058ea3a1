#include "program/posix_host.h"

using namespace kelvo::internal;

int main(int argc, char** argv) { return run_program(argc, argv, stdin, stdout, stderr); }
