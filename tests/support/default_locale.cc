// The tests compare messages with the byte-exact default, which the program
// writes into pipes and files only where the locale names no language and
// no UTF-8 codeset: every test runs, and starts the program, without one.
// Tests that want a locale set it for the run they start.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class NoLocale : public testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"}) unsetenv(name);
  }
};

const testing::Environment* const kNoLocale = testing::AddGlobalTestEnvironment(new NoLocale);

}  // namespace
