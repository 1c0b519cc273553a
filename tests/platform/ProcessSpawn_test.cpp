/*
 * Table tests for the command-line splitting used to start programs and for the /proc field
 * parsers. splitWindowsArguments follows Windows quoting and backslash rules. splitCommandLine
 * also takes an existence check, which decides where an unquoted program path with blanks ends,
 * and turns backslashes into slashes. The parsers read argv0 from a NUL-separated cmdline, and the
 * state and flags from a stat line whose name may hold parentheses.
 */
#include "platform/ProcessSpawn.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ProcessTable.h"

namespace velmora {
namespace {

using Args = std::vector<std::string>;

struct ArgCase {
  const char* name;
  const char* text;
  Args args;
};

TEST(SplitWindowsArguments, FollowsTheRuntimeRules) {
  // Backslashes are literal unless a quote follows them: 2n backslashes before a quote give n
  // backslashes and the quote groups, while 2n+1 give n backslashes and a literal quote.
  const ArgCase cases[] = {
      {"blanks and tabs separate", "a  b\tc", {"a", "b", "c"}},
      {"quotes group", "\"a b\" c", {"a b", "c"}},
      {"quote inside a word", "ab\"c d\"e", {"abc de"}},
      {"backslashes without a quote stay", "a\\\\b\\c", {"a\\\\b\\c"}},
      {"escaped quote", "a\\\"b", {"a\"b"}},
      {"two backslashes then a quote", "\"a\\\\\" b", {"a\\", "b"}},
      {"three backslashes then a quote", "a\\\\\\\"b", {"a\\\"b"}},
      {"double quote inside quotes", "\"a\"\"b\"", {"a\"b"}},
      {"empty quoted argument", "\"\" x", {"", "x"}},
      {"nothing", "   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitWindowsArguments(c.text), c.args);
  }
}

struct CommandCase {
  const char* name;
  const char* commandLine;
  std::set<std::string> files;  // what exists
  Args argv;
};

TEST(SplitCommandLine, FindsTheProgramAndTurnsBackslashesToSlashes) {
  // files is the set of paths the callback reports as existing; the shortest existing prefix of
  // the words joined by blanks becomes the program, otherwise the first word does.
  const CommandCase cases[] = {
      {"plain", "AppProfile\\openvpn.exe --config cert\\a.ovpn", {"AppProfile/openvpn.exe"},
       {"AppProfile/openvpn.exe", "--config", "cert/a.ovpn"}},
      {"quoted program with a blank", "\"C:\\my dir\\x.exe\" a", {}, {"C:/my dir/x.exe", "a"}},
      {"unquoted program with blanks found by prefix", "/opt/my dir/sub dir/prog --x y",
       {"/opt/my dir/sub dir/prog"}, {"/opt/my dir/sub dir/prog", "--x", "y"}},
      {"shortest existing prefix wins", "/opt/a b c", {"/opt/a b", "/opt/a b c"}, {"/opt/a b", "c"}},
      {"first word when nothing exists", "/missing/a b", {}, {"/missing/a", "b"}},
      {"leading blanks", "  prog  x", {"prog"}, {"prog", "x"}},
      {"quoted argument keeps blanks", "prog \"a b\\c\"", {"prog"}, {"prog", "a b/c"}},
      {"blank line", " \t ", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto exists = [&](const std::string& p) { return c.files.count(p) > 0; };
    EXPECT_EQ(splitCommandLine(c.commandLine, exists), c.argv);
  }
}

TEST(ProcFields, Argv0AndStateAreParsed) {
  // 29 is the string's length including its embedded NULs; only the first field is returned.
  EXPECT_EQ(parseArgv0(std::string("/usr/sbin/openvpn\0--config\0x\0", 29)), "/usr/sbin/openvpn");
  EXPECT_EQ(parseArgv0(""), "");
  // The state is read after the last closing parenthesis, so the name (a) b) still yields S.
  EXPECT_EQ(parseStatState("123 (a) b) S 1 2"), 'S');
  EXPECT_EQ(parseStatState("7 (zombie) Z 1"), 'Z');
  EXPECT_EQ(parseStatState("garbage"), 0);
  // The flags are the ninth stat field, six after the state; a line too short to have them gives
  // 0.
  EXPECT_EQ(parseStatFlags("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0"), 2129984UL);
  EXPECT_EQ(parseStatFlags("9 (a) b) R 1 9 9 0 -1 4194560 10"), 4194560UL);
  EXPECT_EQ(parseStatFlags("9 (short) R 1"), 0UL);
}

}  // namespace
}  // namespace velmora
