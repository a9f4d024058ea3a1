// Replays the inputs the fuzzer found faults with (fuzz/regressions/, in the
// fuzzer's framing) and the seed corpus through kelvo::convert: each must
// end with a status the program can give, no MIDI file from a refused
// conversion, and its messages within their bound. The sanitizer build runs
// them under the sanitizers too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "kelvo/kelvo.h"

namespace {

namespace fs = std::filesystem;

// The input files of a directory in name order (READMEs are notes, not inputs).
std::vector<fs::path> inputs_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    if (e.path().filename().string().rfind("README", 0) == 0) continue;
    out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

kelvo::Bytes read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return kelvo::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One input through convert: a status the program can give, no MIDI file
// from a refused conversion, the messages within their bound.
void replay_one(const fs::path& p) {
  SCOPED_TRACE(p.filename().string());
  kelvo::Bytes input = read_all(p);
  fuzz_input::Case c = fuzz_input::parse(input.data(), input.size());
  kelvo::Result r = kelvo::convert(fuzz_input::request_of(c));
  EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 4 || r.status == 10) << r.status;
  if (r.status != 0) {
    EXPECT_TRUE(r.midi.empty());
  }
  EXPECT_LE(r.messages.size(), fuzz_input::kMaxMessages);
}

void replay(const fs::path& dir) {
  for (const fs::path& p : inputs_in(dir)) replay_one(p);
}

const fs::path kRegressions = fs::path(KELVO_SOURCE_DIR) / "fuzz" / "regressions";

// One test per kept finding, so that the slow ones (each runs into a work
// bound, for seconds under the sanitizers) run side by side.
class KeptFinding : public testing::TestWithParam<std::string> {};

TEST_P(KeptFinding, ConvertsWithinItsBounds) { replay_one(kRegressions / GetParam()); }

std::vector<std::string> kept_findings() {
  std::vector<std::string> names;
  for (const fs::path& p : inputs_in(kRegressions)) names.push_back(p.filename().string());
  return names;
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(FuzzRegressions, KeptFinding, testing::ValuesIn(kept_findings()), test_name);

TEST(FuzzRegressions, FindingsAreKept) { EXPECT_FALSE(kept_findings().empty()); }

TEST(FuzzRegressions, TheSeedCorpusConverts) {
  const fs::path dir = fs::path(KELVO_SOURCE_DIR) / "fuzz" / "corpus";
  replay(dir);
  // The example song converts completely under every switch set.
  for (size_t set = 0; set < fuzz_input::switch_sets().size(); ++set) {
    kelvo::Bytes input = read_all(dir / ("example-" + std::to_string(set)));
    ASSERT_FALSE(input.empty()) << set;
    fuzz_input::Case c = fuzz_input::parse(input.data(), input.size());
    kelvo::Result from_switches = kelvo::convert(fuzz_input::request_of(c));
    EXPECT_EQ(from_switches.status, 0) << set;
    // The same set given as typed options converts alike.
    c.typed = true;
    kelvo::Result typed = kelvo::convert(fuzz_input::request_of(c));
    EXPECT_EQ(typed.status, from_switches.status) << set;
    EXPECT_EQ(typed.midi, from_switches.midi) << set;
    EXPECT_EQ(typed.messages, from_switches.messages) << set;
    EXPECT_EQ(typed.records, from_switches.records) << set;
  }
}

// The framing cuts lengths to the input, so any bytes are an input.
TEST(FuzzRegressions, FramingTakesEveryByteString) {
  fuzz_input::Case c;
  c.switch_set = 7;
  c.typed = true;
  c.signature = {1, 2, 3};
  c.mdd = {4};
  c.zmd = {5, 6};
  kelvo::Bytes framed = fuzz_input::frame(c);
  fuzz_input::Case back = fuzz_input::parse(framed.data(), framed.size());
  EXPECT_EQ(back.switch_set, 7u);
  EXPECT_TRUE(back.typed);
  EXPECT_EQ(back.signature, c.signature);
  EXPECT_EQ(back.mdd, c.mdd);
  EXPECT_EQ(back.zmd, c.zmd);
  for (size_t n = 0; n <= framed.size(); ++n) {
    fuzz_input::Case cut = fuzz_input::parse(framed.data(), n);
    EXPECT_LE(cut.signature.size() + cut.mdd.size() + cut.zmd.size(), n);
  }
}

}  // namespace
