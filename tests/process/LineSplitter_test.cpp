// The line splitter on its own: each case feeds a sequence of reads to one splitter and lists
// every delivery. Small caps make the length limit visible.
#include "process/LineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunnerFixture.h"
#include "support/CaseName.h"

namespace velmora::test {
namespace {

// Table-driven tests of the line splitter on its own. Each case builds a splitter with its own
// cap, feeds it the listed reads in order, and compares every sink call and the text left pending.
// The sink turns each call into a `Delivery`. For partial deliveries it stores `rcLF` whatever
// code came with them, so they compare equal to `partial()`, and only entire lines are checked for
// their line end.
struct SplitterCase {
  const char* name;
  std::size_t cap;
  std::vector<std::string> reads;
  std::vector<Delivery> deliveries;
  std::string pendingAfter;
};

using R = TReturnCode;
// The splitter's own cap, for cases about line ends rather than length.
const std::size_t kDefault = LineSplitter::kMaxLineLength;

// Worked cap case: with cap 4 and reads "abc", "def", "g\r\n", the "d" fills "abcd" to the cap and
// it is delivered entire. "ef" is then handed on as partial, and "g" with CR LF ends "efg".
const SplitterCase kCases[] = {
    {"CR LF and LF in one read", kDefault, {"abc\r\ndef\n"}, {entire("abc", R::rcCRLF), entire("def")}, ""},
    {"line across reads", kDefault, {"abc", "def\r\n"}, {partial("abc"), entire("abcdef", R::rcCRLF)}, ""},
    {"CR at the end of a read, LF at the start of the next", kDefault, {"abc\r", "\nx\ny\n"},
     {entire("abc"), entire("x"), entire("y")}, ""},
    {"LF after CR only counts at the start of the next read", kDefault, {"a\r", "b", "\n"},
     {entire("a"), partial("b"), entire("b")}, ""},
    {"CR CR gives an empty line", kDefault, {"a\r\rb\n"}, {entire("a"), entire(""), entire("b")}, ""},
    {"NUL is dropped", kDefault, {std::string("a\0b\n\0", 5)}, {entire("ab")}, ""},
    {"unfinished line stays pending", kDefault, {"one\r\ntwo"}, {entire("one", R::rcCRLF), partial("two")}, "two"},
    // The cap.
    {"line of exactly the cap is one line", 4, {"abcd\n"}, {entire("abcd")}, ""},
    {"byte past the cap begins the next line", 4, {"abcdef\n"}, {entire("abcd"), entire("ef")}, ""},
    {"long run splits into full lines", 3, {"abcdefgh"}, {entire("abc"), entire("def"), partial("gh")}, "gh"},
    {"cap counts the pending text of earlier reads", 4, {"abc", "def", "g\r\n"},
     {partial("abc"), entire("abcd"), partial("ef"), entire("efg", R::rcCRLF)}, ""},
    {"full line pending at the end of a read", 4, {"abcd", "e\n"}, {partial("abcd"), entire("abcd"), entire("e")}, ""},
    {"full line then its own line end", 4, {"abcd", "\n"}, {partial("abcd"), entire("abcd")}, ""},
    {"NUL does not count towards the cap", 3, {std::string("a\0b\0c\0\n", 7)}, {entire("abc")}, ""},
    {"CR after a split keeps the carry", 2, {"abc\r", "\nd\n"}, {entire("ab"), entire("c"), entire("d")}, ""},
};

class LineSplitterTable : public ::testing::TestWithParam<SplitterCase> {};

TEST_P(LineSplitterTable, Delivers) {
  const SplitterCase& c = GetParam();
  // A fresh splitter per case, so no pending text or CR carry leaks between cases.
  LineSplitter splitter(c.cap);
  std::vector<Delivery> got;
  const LineSplitter::Sink sink = [&got](const std::string& text, TOutputType type, TReturnCode code) {
    got.push_back({text, type, type == TOutputType::otEntireLine ? code : TReturnCode::rcLF});
  };
  // The stop predicate is always false, so every read is taken to its last byte.
  for (const std::string& read : c.reads) splitter.feed(read, sink, [] { return false; });
  EXPECT_EQ(got, c.deliveries);
  EXPECT_EQ(splitter.pending(), c.pendingAfter);
  // Checks the cap on every delivery, whatever the listed deliveries say.
  for (const Delivery& d : got) EXPECT_LE(d.text.size(), c.cap);
}

// `CaseName{}` is the parameter-name generator, so each instance is reported under its case.
INSTANTIATE_TEST_SUITE_P(Cases, LineSplitterTable, ::testing::ValuesIn(kCases), CaseName{});

// With cap 4, "abcd" is forced out as an entire line in the middle of the run. The wrapping sink
// sets `stop` during that call, so the predicate is true from then on. Nothing of "efgh" or the
// later lines is delivered or left pending.
TEST(LineSplitter, StopRequestKeepsTheRestOfTheReadUntaken) {
  LineSplitter splitter(4);
  std::vector<Delivery> got;
  const LineSplitter::Sink sink = [&got](const std::string& text, TOutputType type, TReturnCode code) {
    got.push_back({text, type, type == TOutputType::otEntireLine ? code : TReturnCode::rcLF});
  };
  // The stop request arrives with the delivery that the cap forces in the middle of a run; no
  // byte is taken after it.
  bool stop = false;
  splitter.feed("abcdefgh\nij\n", [&](const std::string& t, TOutputType ty, TReturnCode rc) {
    sink(t, ty, rc);
    stop = true;
  }, [&stop] { return stop; });
  EXPECT_EQ(got, (std::vector<Delivery>{entire("abcd")}));
  EXPECT_EQ(splitter.pending(), "");
}

}  // namespace
}  // namespace velmora::test
