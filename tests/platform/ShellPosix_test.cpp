/*
 * Checks how POSIX shell handling turns Windows-style shell requests into argument vectors and
 * runs them. translateShellRequest maps a request, a base directory and an address manager to a
 * ShellCommand, and splitShellParameters applies the Windows command-line quoting rules.
 * spawnDetached and PosixShell::execute are observed through SHELL_PROBE, whose first argument
 * names a report file of key:value lines that waitForReport reads back. runAddressCommand is
 * checked by polling the log it writes.
 */
#include "platform/posix/ShellPosix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

using Args = std::vector<std::string>;

// A hidden cmd.exe request with no verb and no directory; only the parameter text varies between
// the ipconfig cases.
ShellRequest hiddenCmd(const std::string& parameters) { return {false, "", "cmd.exe", parameters, "", SW_HIDE}; }

TEST(ShellTranslation, RequestsBecomeArgumentVectors) {
  using M = AddressManager;
  // An empty expected ShellCommand means nothing is run. Relative paths are joined to /srv/vel
  // with backslashes turned into slashes, so "work\\dir" becomes "/srv/vel/work/dir". The
  // tapinstall case keeps its quoted argument relative, because only the program path and working
  // directory are resolved.
  const struct {
    const char* name;
    ShellRequest request;
    M manager;
    ShellCommand expected;
  } cases[] = {
      {"release with NetworkManager", hiddenCmd("/C ipconfig/release"), M::NetworkManager,
       {{"nmcli", "networking", "off"}, ""}},
      {"renew with NetworkManager", hiddenCmd("/C ipconfig/renew"), M::NetworkManager,
       {{"nmcli", "networking", "on"}, ""}},
      {"release with dhclient", hiddenCmd("/C ipconfig/release"), M::Dhclient, {{"dhclient", "-r"}, ""}},
      {"renew with dhclient", hiddenCmd("/C ipconfig/renew"), M::Dhclient, {{"dhclient"}, ""}},
      {"letter case of cmd.exe", {false, "", "CMD.EXE", "/c IPCONFIG/RELEASE", "", SW_HIDE}, M::Dhclient,
       {{"dhclient", "-r"}, ""}},
      {"any other cmd.exe command runs nothing", hiddenCmd("/C del *.*"), M::Dhclient, {}},
      {"cmd.exe without parameters runs nothing", hiddenCmd(""), M::NetworkManager, {}},
      {"update page", {false, "Open", "https://www.velmora.test/update", "", "", SW_SHOWNORMAL}, M::Dhclient,
       {{"xdg-open", "https://www.velmora.test/update"}, ""}},
      {"plain http address", {false, "", "HTTP://example.test/a b", "ignored", "", SW_SHOWNORMAL}, M::Dhclient,
       {{"xdg-open", "HTTP://example.test/a b"}, ""}},
      {"TAP driver installer, relative to the current directory",
       {true, "open", "AppProfile\\driver\\tapinstall.exe", "install \"AppProfile\\driver\\tapinstall.exe\" tap0901",
        "", SW_SHOWDEFAULT},
       M::Dhclient,
       {{"/srv/vel/AppProfile/driver/tapinstall.exe", "install", "AppProfile/driver/tapinstall.exe", "tap0901"},
        ""}},
      {"absolute program with a working directory",
       {false, "", "/usr/bin/prog", "a  \"b c\"", "work\\dir", SW_SHOWNORMAL}, M::Dhclient,
       {{"/usr/bin/prog", "a", "b c"}, "/srv/vel/work/dir"}},
      {"program path with a blank stays one argument", {false, "", "my tools\\run.exe", "", "", SW_SHOWNORMAL},
       M::Dhclient, {{"/srv/vel/my tools/run.exe"}, ""}},
      {"no file runs nothing", {false, "", "", "x", "", SW_SHOWNORMAL}, M::Dhclient, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(translateShellRequest(c.request, "/srv/vel", c.manager), c.expected);
  }
}

TEST(ShellTranslation, ParametersSplitByTheWindowsRules) {
  // Backslashes are literal unless a quote follows. Before a quote, each pair gives one backslash
  // and an odd one escapes the quote, so three backslashes and a quote give one backslash and a
  // literal quote. Two quotes inside quotes give one literal quote, and an unclosed quote runs to
  // the end.
  const struct {
    const char* in;
    Args out;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  lead and trail  ", {"lead", "and", "trail"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\"", {""}},
      {"x\"\"y", {"xy"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"a\\b\\\\c", {"a\\b\\\\c"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"unclosed quote", {"unclosed quote"}},
      {"trailing\\", {"trailing\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(splitShellParameters(c.in), c.out);
  }
}

std::map<std::string, std::string> waitForReport(const std::string& path, Args* args) {
  // Gives the probe up to ten seconds to write its report; after the deadline the file is read as
  // it is.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::map<std::string, std::string> report;
  std::istringstream in(test::fileBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    // Lines without a colon are skipped; arg lines append in order, while any other key keeps its
    // last value.
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    if (key == "arg")
      args->push_back(line.substr(colon + 1));
    else
      report[key] = line.substr(colon + 1);
  }
  return report;
}

TEST(ShellSpawn, RunsDetachedInANewSessionWithNullStreams) {
  test::TempDir dir;
  const std::string out = dir.path() + "/report";
  // Comparing zombie counts before and after shows that whatever spawnDetached forks is reaped and
  // does not linger.
  const int zombiesBefore = test::zombieChildCount();
  // A false SysError is success here.
  ASSERT_FALSE(spawnDetached({{SHELL_PROBE, out, "one", "two words"}, dir.path()}));
  Args args;
  auto report = waitForReport(out, &args);
  ASSERT_FALSE(report.empty()) << "the program did not run";
  EXPECT_EQ(args, (Args{"one", "two words"}));
  EXPECT_EQ(report["cwd"], std::filesystem::canonical(dir.path()).string());
  // A session id different from the test's shows that the program was started in a new session.
  EXPECT_NE(report["sid"], std::to_string(getsid(0)));
  EXPECT_EQ(report["fd0"], "/dev/null");
  EXPECT_EQ(report["fd1"], "/dev/null");
  EXPECT_EQ(report["fd2"], "/dev/null");
  EXPECT_EQ(report["fds"], "3") << "no descriptor of the client leaks into the program";
  EXPECT_EQ(test::zombieChildCount(), zombiesBefore);
}

TEST(ShellSpawn, ReportsAProgramThatCannotStart) {
  test::TempDir dir;
  const int zombiesBefore = test::zombieChildCount();
  struct Case {
    const char* name;
    ShellCommand command;
    int code;
    const char* call;
  };
  // The call named in the error tells where the start failed. A missing working directory gives
  // chdir, while any other failure gives execv, including a bare name found nowhere on PATH. An
  // empty argument vector gives EINVAL.
  const Case cases[] = {
      {"missing program path", {{dir.path() + "/missing"}, ""}, ENOENT, "execv"},
      {"program nowhere on PATH", {{"velmora-no-such-program-anywhere"}, ""}, ENOENT, "execv"},
      {"missing working directory", {{SHELL_PROBE, dir.path() + "/r"}, dir.path() + "/no-dir"}, ENOENT, "chdir"},
      {"no program at all", {}, EINVAL, "execv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SysError error = spawnDetached(c.command);
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.call, c.call);
  }
  // The probe would have written r had it run, so its absence shows that the chdir failure stops
  // the start before exec.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/r"));
  EXPECT_EQ(test::zombieChildCount(), zombiesBefore);
}

TEST(ShellSpawn, PosixShellRunsAProgramRelativeToTheCurrentDirectory) {
  test::TempDir dir;
  const std::filesystem::path probe(SHELL_PROBE);
  // The current directory becomes the parent of the probe's own directory, so the relative
  // helpers\\<probe> path in the request resolves to the probe.
  test::ScopedCurrentDirectory cwd(probe.parent_path().parent_path().string());
  PosixShell shell;
  // The request as the client builds it: "\" separators and Windows quoting.
  shell.execute({false, "open", "helpers\\" + probe.filename().string(),
                 "\"" + dir.path() + "/report\" \"a b\" c\\d", "", SW_SHOWNORMAL});
  Args args;
  auto report = waitForReport(dir.path() + "/report", &args);
  ASSERT_FALSE(report.empty()) << "the program did not run";
  // The first parameter names the report file and is used by the probe itself, so only "a b" and
  // c\d come back, the backslash turned into a slash.
  EXPECT_EQ(args, (Args{"a b", "c/d"}));
}

TEST(ShellAddressCommands, WhatTheCommandPrintedAndItsStatusGoToTheLogWithoutTheCallerWaiting) {
  test::TempDir dir;
  const std::string log = dir.path() + "/killswitch.log";
  const struct {
    const char* name;
    Args argv;
    bool release;
    const char* expected;
  } cases[] = {
      {"a failing release", {"sh", "-c", "echo no lease to give up; exit 3"}, true,
       "kill switch release: sh -c echo no lease to give up; exit 3: failed (status 3)\nno lease to give up\n"},
      {"a renew that works", {"sh", "-c", "echo bound"}, false, "kill switch renew: sh -c echo bound: done (status 0)\nbound\n"},
      {"a program that is not there", {"velmora-no-such-address-tool"}, true,
       "kill switch release: velmora-no-such-address-tool: could not start (No such file or directory)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log);
    const auto before = std::chrono::steady_clock::now();
    // The socket path given does not exist; each case still expects the command's line in the log.
    runAddressCommand({c.argv, ""}, c.release, log, "/nonexistent/helper.sock");
    // Returning within 500 ms, even for a tool that fails or cannot start, shows that the caller
    // does not wait for the command.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500)) << "the caller waited";
    std::string text;
    // Polls up to 100 times at 20 ms, about two seconds, rereading the whole log until the
    // expected status line and output appear.
    for (int i = 0; i < 100 && text.find(c.expected) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream in(log);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace velmora
