// The command line of a run over many songs (--batch, or --info): the batch
// options, the switches every song is converted with, and the paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "kelvo/kelvo.h"

namespace kelvo::internal {

struct ConversionContext;

struct BatchOptions {
  bool batch = false;  // --batch: a collection, with progress and a summary
  bool info = false;   // --info: the facts of each song; no MIDI file is written
  bool quiet = false;  // --quiet: only failures and the summary
  int jobs = 0;        // --jobs=N; 0 = the processors available to the process
  std::string out_dir;  // --out-dir=DIR; empty = beside each source
  std::string report;   // --report=FILE; "-" = standard output; empty = none
  // The switches as typed (switch groups, long options), and the options
  // every song is converted with: theirs, in the message style.
  std::vector<std::string> switches;
  kelvo::Options options;
  bool meta_text_utf8 = false;  // --meta-text=utf-8
  MessageStyle style;           // of the program's own messages
  std::vector<std::string> paths;
};

// True when the arguments ask for a run over many songs: --batch or --info
// before any "--".
bool wants_batch(int argc, char** argv);

// Reads the arguments into `options`. Returns -1 when the run goes on, or
// the exit status when it is already over: --help and --version answered
// (0), a refused argument (1, after its message on the context's message
// stream; bad switches also print the usage text as the single-song
// program does). The context's host must have the program's streams.
int read_batch_options(ConversionContext& ctx, int argc, char** argv, BatchOptions& options);

}  // namespace kelvo::internal
