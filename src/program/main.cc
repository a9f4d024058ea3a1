#include "driver/run.h"

int main(int argc, char** argv) { return run_conversion(argc, argv, stdin, stdout, stderr); }
