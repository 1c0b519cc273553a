// The output reader with real children: line splitting across reads, partial lines in the
// list, shared lists, and output that is not text.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "RunnerFixture.h"
#include "process/LineSplitter.h"
#include "support/CaseName.h"

namespace velmora::test {
namespace {

// One run of the helper with real reads. Gates hold the child back, so text before a gate arrives
// in its own read.
struct SplitCase {
  const char* name;
  std::vector<std::string> steps;     // helper steps; "GATE" waits for the next gate
  std::vector<std::size_t> openAfter;  // gate k opens once this many deliveries were seen
  // Lines already in the list before the run; partial text must grow below them.
  std::vector<std::string> listBefore;
  std::vector<Delivery> deliveries;
  // The full list once the child has ended.
  std::vector<std::string> listAfter;
};

// The "partial line at the end" case expects "two" twice: once while pending and once more when
// the run ends.
const SplitCase kSplitCases[] = {
    {"one read with CR LF and LF", {"w:abc%0d%0adef%0a"}, {}, {},
     {entire("abc", TReturnCode::rcCRLF), entire("def")}, {"abc", "def"}},
    {"split reads grow one line", {"w:abc", "GATE", "w:def%0d%0a"}, {1}, {},
     {partial("abc"), entire("abcdef", TReturnCode::rcCRLF)}, {"abcdef"}},
    {"partial line grows below earlier lines", {"w:abc", "GATE", "w:def%0a"}, {1}, {"earlier"},
     {partial("abc"), entire("abcdef")}, {"earlier", "abcdef"}},
    {"CR ends a read, LF begins the next", {"w:abc%0d", "GATE", "w:%0a"}, {1}, {},
     {entire("abc")}, {"abc"}},
    {"CR ends a read, then LF x LF y LF", {"w:abc%0d", "GATE", "w:%0ax%0ay%0a"}, {1}, {},
     {entire("abc"), entire("x"), entire("y")}, {"abc", "x", "y"}},
    {"CR CR makes an empty line", {"w:a%0d%0db%0a"}, {}, {},
     {entire("a"), entire(""), entire("b")}, {"a", "", "b"}},
    {"lone CR ends a line", {"w:a%0db%0d%0a"}, {}, {},
     {entire("a"), entire("b", TReturnCode::rcCRLF)}, {"a", "b"}},
    {"NUL is dropped", {"w:a%00b%0a%00"}, {}, {}, {entire("ab")}, {"ab"}},
    {"partial line at the end is delivered again", {"w:one%0d%0atwo"}, {}, {},
     {entire("one", TReturnCode::rcCRLF), partial("two"), partial("two")}, {"one", "two"}},
    {"empty list takes a partial line as its text", {"w:abc", "GATE", "w:%0a"}, {1}, {},
     {partial("abc"), entire("abc")}, {"abc"}},
};

class LineSplitting : public RunnerFixture, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(LineSplitting, DeliversLinesAndUpdatesTheList) {
  const SplitCase& c = GetParam();
  TStringList lines;
  for (const auto& l : c.listBefore) lines.Add(l);
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  record(runner, got);
  // Builds the same command as `helperCommand`, except that each "GATE" becomes "wf:" with the
  // next gate path. For example, {"w:abc", "GATE", "w:def%0a"} gives "w:abc wf:<dir>/gate1
  // w:def%0a".
  std::string cmd = std::string("\"") + VEL_PRINT_LINES_PATH + "\"";
  int gates = 0;
  for (const auto& step : c.steps) cmd += " " + (step == "GATE" ? "wf:" + gate(++gates) : step);
  runner.CommandLine = cmd;
  // The list is set before `Execute`, so the first delivery already lands in it.
  runner.setOutputLines(&lines);
  runner.Execute();
  // Gate k+1 opens only after `openAfter[k]` deliveries were seen. This makes sure the text before
  // the gate was read and delivered on its own, so the split across reads really happens.
  for (std::size_t k = 0; k < c.openAfter.size(); ++k) {
    ASSERT_TRUE(loop.runUntil([&] { return got.size() >= c.openAfter[k]; }, 10s)) << "no delivery before gate";
    open(static_cast<int>(k) + 1);
  }
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(got, c.deliveries);
  EXPECT_EQ(lines.lines(), c.listAfter);
  // Every case is a normal exit; a stop or failure would end in another status.
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildEnded);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSplitting, ::testing::ValuesIn(kSplitCases), CaseName{});

class OutputReader : public RunnerFixture {
 protected:
  // Runs the helper's steps, which stop at gate 1 after their first delivery; `atTheGate` runs
  // there, then the gate opens and the run ends.
  void runThroughGate(TDosCommand& runner, std::initializer_list<std::string> steps,
                      const std::function<void()>& atTheGate) {
    // `gated_` records the runner's deliveries. The helper's first step must deliver before its
    // gate for this to succeed within 10 s.
    ASSERT_TRUE(startAndAwaitFirstDelivery(runner, gated_, steps));
    // Exactly one delivery before the gate proves the rest was still held back.
    ASSERT_EQ(gated_.size(), 1u);
    atTheGate();
    open(1);
    ASSERT_TRUE(waitForEnd(runner));
  }

 private:
  std::vector<Delivery> gated_;  // outlives the runners, which may still deliver after a failure
};

TEST_F(OutputReader, NewLineFiresAfterTheListWasUpdated) {
  TStringList lines;
  TDosCommand runner(loop, dialogs);
  std::vector<std::vector<std::string>> seen;
  // Takes a snapshot of the list inside the handler. The expected snapshots show the list already
  // holds the new text when `OnNewLine` fires: "abc", then "abcd", then "abcd" and "e".
  runner.OnNewLine = [&](TDosCommand&, const std::string&, TOutputType) { seen.push_back(lines.lines()); };
  runner.CommandLine = helperCommand({"w:abc", "wf:" + gate(1), "w:d%0ae%0a"});
  runner.setOutputLines(&lines);
  runner.Execute();
  // The first partial delivery must arrive before the gate opens; otherwise "abc" and "d" could
  // come in one read.
  ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 1; }, 10s));
  open(1);
  ASSERT_TRUE(waitForEnd(runner));
  std::vector<std::vector<std::string>> expected = {{"abc"}, {"abcd"}, {"abcd", "e"}};
  EXPECT_EQ(seen, expected);
}

TEST_F(OutputReader, TwoRunnersShareOneListWithoutLosingALine) {
  TStringList lines;
  TDosCommand first(loop, dialogs);
  TDosCommand second(loop, dialogs);
  std::vector<Delivery> a;
  std::vector<Delivery> b;
  record(first, a);
  record(second, b);
  first.setOutputLines(&lines);
  second.setOutputLines(&lines);
  first.CommandLine = helperCommand({"w:abc", "wf:" + gate(1), "w:def%0a"});
  first.Execute();
  // The first runner's "abc" is delivered as partial and it waits at the gate. The second runner's
  // line is then added after it.
  ASSERT_TRUE(loop.runUntil([&] { return a.size() == 1; }, 10s));
  second.CommandLine = helperCommand({"w:other%0a"});
  second.Execute();
  ASSERT_TRUE(loop.runUntil([&] { return b.size() == 1; }, 10s));
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"abc", "other"}));
  open(1);
  ASSERT_TRUE(waitForEnd(first));
  ASSERT_TRUE(waitForEnd(second));
  // The first runner's line grows where it stands; the other runner's line is kept.
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"abcdef", "other"}));
  EXPECT_EQ(a, (std::vector<Delivery>{partial("abc"), entire("abcdef")}));
}

TEST_F(OutputReader, ClearedListGetsTheGrowingLineAsANewLine) {
  TStringList lines;
  TDosCommand runner(loop, dialogs);
  runner.setOutputLines(&lines);
  // While the runner waits at the gate, the list is emptied and refilled behind its back. The
  // pending "abcdef" must then be added as a new line instead of overwriting the window's line.
  ASSERT_NO_FATAL_FAILURE(runThroughGate(runner, {"w:abc", "wf:" + gate(1), "w:def%0a"}, [&] {
    lines.Clear();
    lines.Add("written by the window");
  }));
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"written by the window", "abcdef"}));
}

TEST_F(OutputReader, NewListTakesEffectWithTheNextDelivery) {
  TStringList one;
  TStringList two;
  TDosCommand runner(loop, dialogs);
  runner.setOutputLines(&one);
  ASSERT_NO_FATAL_FAILURE(
      runThroughGate(runner, {"w:first%0a", "wf:" + gate(1), "w:second%0a"}, [&] { runner.setOutputLines(&two); }));
  EXPECT_EQ(one.lines(), std::vector<std::string>{"first"});
  EXPECT_EQ(two.lines(), std::vector<std::string>{"second"});
}

TEST_F(OutputReader, EverythingPrintedBeforeAQuickExitIsDelivered) {
  TStringList lines;
  TDosCommand runner(loop, dialogs);
  runner.setOutputLines(&lines);
  // The child exits right after writing. The checks expect 2000 lines, the last 99 bytes of "x",
  // so nothing still buffered in the pipe may be dropped.
  runner.CommandLine = helperCommand({"flood:200000:100", "x:0"});
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  ASSERT_EQ(lines.Count(), 2000U);
  EXPECT_EQ(lines[1999], std::string(99, 'x'));
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildEnded);
}

TEST_F(OutputReader, BinaryGarbageLosesNoTextByte) {
  constexpr int kBytes = 100000;
  TDosCommand runner(loop, dialogs);
  std::string text;
  std::string last;
  runner.OnNewLine = [&](TDosCommand&, const std::string& line, TOutputType type) {
    // No delivery may carry a line end or a NUL.
    EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    if (type == TOutputType::otEntireLine) {
      text += line;
      // An entire delivery repeats any partial text before it, so that text is taken only once and
      // the partial copy is thrown away.
      last.clear();
    } else {
      last = line;
    }
  };
  runner.CommandLine = helperCommand({"garbage:" + std::to_string(kBytes)});
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner, 60s));
  // Text after the last line end came only as a partial delivery and is added here.
  text += last;
  std::string expected;
  std::uint32_t seed = 12345;
  // Rebuilds the expected text from seed 12345, dropping NUL, CR and LF. The comparison only
  // passes when the helper's bytes follow this same sequence.
  for (int i = 0; i < kBytes; ++i) {
    seed = seed * 1103515245U + 12345U;
    // Bits 16 to 23 of the state become the byte.
    char c = static_cast<char>(seed >> 16);
    if (c != '\0' && c != '\r' && c != '\n') expected += c;
  }
  EXPECT_EQ(text.size(), expected.size());
  // `EXPECT_TRUE` on the comparison keeps a failure from printing both 100000-byte strings.
  EXPECT_TRUE(text == expected);
}

TEST_F(OutputReader, LineWithoutAnEndIsSplitAtTheCap) {
  // Ten full lines and a rest: no delivery grows past the cap, and nothing is lost.
  constexpr std::size_t kCap = LineSplitter::kMaxLineLength;
  // Ten cap-sized lines plus a 1000-byte rest that never gets a line end.
  constexpr std::size_t kSize = 10 * kCap + 1000;
  TStringList lines;
  TDosCommand runner(loop, dialogs);
  std::size_t deliveries = 0;
  std::size_t longest = 0;
  std::size_t entireBytes = 0;
  runner.OnNewLine = [&](TDosCommand&, const std::string& line, TOutputType type) {
    ++deliveries;
    longest = std::max(longest, line.size());
    if (type == TOutputType::otEntireLine) {
      // A line without an end is cut exactly at the cap, never shorter.
      EXPECT_EQ(line.size(), kCap);
      entireBytes += line.size();
    }
  };
  runner.setOutputLines(&lines);
  runner.CommandLine = helperCommand({"long:" + std::to_string(kSize)});
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner, 60s));
  EXPECT_EQ(longest, kCap);
  EXPECT_EQ(entireBytes, 10 * kCap);
  // The rest comes only as a partial delivery, yet it still becomes the eleventh list line.
  ASSERT_EQ(lines.Count(), 11U);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(lines[i], std::string(kCap, 'a')) << "line " << i;
  EXPECT_EQ(lines[10], std::string(1000, 'a'));
  // Each read hands on at most one partial line, so the deliveries stay near the number of reads.
  EXPECT_LE(deliveries, 2 * (kSize / 4096) + 12);
}

// The flood is far larger than the test waits for, so only `Stop` can end the run.
TEST_F(OutputReader, FloodIsDeliveredUntilStoppedWithoutPilingUp) {
  TStringList lines;
  TDosCommand runner(loop, dialogs);
  std::size_t delivered = 0;
  runner.OnNewLine = [&](TDosCommand&, const std::string& line, TOutputType type) {
    ++delivered;
    if (type == TOutputType::otEntireLine) {
      EXPECT_EQ(line.size(), 99U);
    }
    // Clearing from inside the handler keeps the list bounded while deliveries keep coming.
    if (lines.Count() >= 1000) lines.Clear();
  };
  runner.setOutputLines(&lines);
  runner.CommandLine = helperCommand({"flood:1073741824:100"});
  runner.Execute();
  // Runs until 20000 deliveries have arrived, proving the flood is delivered steadily before it is
  // stopped.
  ASSERT_TRUE(loop.runUntil([&] { return delivered >= 20000; }, 20s));
  runner.Stop();
  ASSERT_TRUE(waitForEnd(runner));
  // A stopped run reports the stop, not a child exit.
  EXPECT_EQ(runner.RunStatus(), RunStatus::kStopRequested);
  EXPECT_LE(lines.Count(), 1001U);
}

}  // namespace
}  // namespace velmora::test
