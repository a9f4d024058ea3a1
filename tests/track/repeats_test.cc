// Repeats, alternative endings, exits and skips, observed through marker
// bytes that note on the console which parts were played.
#include <gtest/gtest.h>

#include <functional>

#include "base/messages.h"
#include "track_asm.h"
#include "track_harness.h"

using namespace kelvo::internal;

namespace {

const std::string kA = "[85]", kB = "[86]", kX = "[87]";

// What a track printed between its progress text and "done.".
std::string played(const Bytes& track) {
  TrackRun r = run_track(9, track);
  EXPECT_EQ(r.status, 0);
  std::string head = "MIDI ch 01 converting...", tail = "done.\n";
  // Without this check the length below would wrap around as an unsigned value. The question mark
  // makes the comparison fail with the whole console text in view. Only lengths are compared, so a
  // different progress text of the same size would go unnoticed.
  if (r.messages.size() < head.size() + tail.size()) return "?" + r.messages;
  return r.messages.substr(head.size(), r.messages.size() - head.size() - tail.size());
}

std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Repeats, PlayTheirBodyAsOftenAsCounted) {
  struct Case {
    const char* name;
    // Builders are used because a repeat end needs the mark its start returned, and forward jumps
    // get their target only once land is reached.
    std::function<void(TrackAsm&)> build;
    std::string expected;
  } cases[] = {
      {"three passes", [](TrackAsm& t) { int m = t.repeat_start(3); t.put({kMarkA}).repeat_end(m).put({kMarkX}); },
       kA + kA + kA + kX},
      {"count 1 plays once", [](TrackAsm& t) { int m = t.repeat_start(1); t.put({kMarkA}).repeat_end(m); }, kA},
      {"count 0 plays once", [](TrackAsm& t) { int m = t.repeat_start(0); t.put({kMarkA}).repeat_end(m); }, kA},
      {"nested", [](TrackAsm& t) {
         // The inner count starts afresh on each outer pass: A BBB, then A BBB again.
         int outer = t.repeat_start(2);
         t.put({kMarkA});
         int inner = t.repeat_start(3);
         t.put({kMarkB}).repeat_end(inner).repeat_end(outer);
       }, times(2, kA + kB + kB + kB)},
      {"A B A X", [](TrackAsm& t) {
         // Both repeat ends belong to the same start and share its count. Pass 1 plays ending 1
         // and jumps back from the first repeat end; pass 2 skips from ending 1 to e1, plays
         // ending 2 and closes the repeat at the second.
         int m = t.repeat_start(2);
         t.put({kMarkA});
         int e1 = t.ending(1);
         t.put({kMarkB}).repeat_end(m);
         t.land(e1);
         int e2 = t.ending(2);
         t.put({kMarkX});
         t.land(e2).repeat_end(m);
       }, kA + kB + kA + kX},
      {"exit on the last pass", [](TrackAsm& t) {
         int m = t.repeat_start(3);
         t.put({kMarkA});
         // Passes 1 and 2 go on to B; pass 3 leaves here and lands behind the repeat end, so B
         // sounds twice and A three times.
         int out = t.exit_last_pass();
         t.put({kMarkB}).repeat_end(m);
         t.land(out).put({kMarkX});
       }, kA + kB + kA + kB + kA + kX},
      {"skip", [](TrackAsm& t) {
         t.put({kMarkA});
         int s = t.skip();
         t.put({kMarkB}).land(s).put({kMarkX});
       }, kA + kX},
  };
  for (const Case& c : cases) {
    TrackAsm t;
    c.build(t);
    EXPECT_EQ(played(t.bytes()), c.expected) << c.name;
  }
}

TEST(Repeats, StackGrowsPastEightLevels) {
  // Ten levels of two passes each: 2^10 plays of the innermost body.
  TrackAsm t;
  int marks[10];
  for (int& m : marks) m = t.repeat_start(2);
  t.put({kMarkA});
  // Levels close innermost first: marks[9] was opened last. In the other order the first repeat
  // end would jump to the outermost start.
  for (int i = 9; i >= 0; --i) t.repeat_end(marks[i]);
  EXPECT_EQ(played(t.bytes()), times(1024, kA));
}

// Operands are consumed even when the command is refused, so the marker after them still plays. In
// the last case the operand ends at offset 8, and 8 - 5 = 3 is the marker A, not the 0xCF at
// offset 1. Play resumes at 3 + 2 = 5, the repeat end itself, which now finds both passes done and
// falls through to X.
TEST(Repeats, StructureErrorsAreNotedAndPlayGoesOn) {
  std::string broken = msg::kRepeatStartBroken, extra = msg::kShouldNotAppear;
  struct Case {
    const char* name;
    Bytes track;
    std::string expected;
  } cases[] = {
      {"repeat start without CFH skips its two bytes", {0xC1, 0x00, 0x03, kMarkA}, broken + kA},
      {"repeat end without a repeat", cat({{0xC2}, be16(10), {kMarkA}}), msg::kTooManyRepeatEnds + extra + kA},
      {"ending without a repeat", cat({{0xC3, 0x01}, be16(10), {kMarkA}}), msg::kEndingMisplaced + extra + kA},
      {"exit without a repeat", cat({{0xC4}, be16(1), {kMarkA, kMarkB}}), kA + kB},
      // The repeat end points at the marker instead of CFH: noted, and play
      // goes on two bytes after the byte it points at (the repeat end itself).
      {"repeat end pointing elsewhere", cat({{0xC1, 0xCF, 0x02, kMarkA, kMarkB, 0xC2}, be16(5), {kMarkX}}),
       kA + kB + broken + kX},
  };
  for (const Case& c : cases) EXPECT_EQ(played(c.track), c.expected) << c.name;
}

}  // namespace
