/*
 * Starts batch mode when the arguments ask for it, else a single conversion run.
 */
#include "program/batch.h"
#include "program/batch_options.h"
#include "program/posix_host.h"

using namespace kelvo::internal;

int main(int argc, char** argv) {
  if (wants_batch(argc, argv)) return run_batch(argc, argv, stdin, stdout, stderr);
  return run_program(argc, argv, stdin, stdout, stderr);
}
