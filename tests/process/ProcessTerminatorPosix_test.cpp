// Ending processes by executable name on POSIX, with real processes started under names of our own.
#include "process/ProcessTerminator.h"

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProcessCensus.h"

extern char** environ;

namespace velmora {
namespace {

class Terminator : public ::testing::Test {
 protected:
  void TearDown() override {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(test::zombieChildCount(), 0);
  }

  // A copy of the shell-free sleeper under `name`, so nothing but this test's processes match.
  std::string program(const std::string& name) {
    std::string path = dir_.path() + "/" + name;
    if (!std::filesystem::exists(path)) std::filesystem::copy_file(VEL_PRINT_LINES_PATH, path);
    return path;
  }

  pid_t start(const std::string& path, const std::string& argv0) {
    std::vector<std::string> args = {argv0, "s:30000"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    pids_.push_back(pid);
    // The new image shows in /proc once exec is done.
    for (int i = 0; i < 200; ++i) {
      std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline");
      std::string text;
      std::getline(cmd, text, '\0');
      if (text == argv0) break;
      usleep(5000);
    }
    return pid;
  }

  // True when the process was ended by SIGKILL (and reaps it).
  bool killed(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 400; ++i) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        std::erase(pids_, pid);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      }
      usleep(5000);
    }
    return false;
  }

  bool stillRunning(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

  // A forked copy of this test that (as `uid` when not -1) renames its short name, or runs
  // `path` under `argv0` when a path is given; waits until /proc shows the new short name.
  pid_t fork(const std::string& shortName, uid_t uid, const std::string& path = "", const std::string& argv0 = "") {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (uid != static_cast<uid_t>(-1) && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
        _exit(3);
      if (path.empty()) {
        ::prctl(PR_SET_NAME, shortName.c_str(), 0, 0, 0);
        for (;;) ::pause();
      }
      std::string a0 = argv0, a1 = "s:30000";
      char* argv[] = {a0.data(), a1.data(), nullptr};
      ::execv(path.c_str(), argv);
      _exit(4);
    }
    pids_.push_back(pid);
    waitForShortName(pid, shortName, 400);
    return pid;
  }

  // Gives /proc up to `tries` times 5 ms to show `name`, cut to the kernel's 15 characters, as
  // the short name of `pid`.
  static void waitForShortName(pid_t pid, const std::string& name, int tries) {
    for (int i = 0; i < tries; ++i) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string text;
      std::getline(comm, text);
      if (text == name.substr(0, 15)) break;
      usleep(5000);
    }
  }

  std::string unique(const std::string& stem) { return stem + std::to_string(::getpid() % 100000); }

  test::TempDir dir_;
  std::vector<pid_t> pids_;
};

TEST_F(Terminator, UpperCaseProcessIsEndedByItsLowerCaseName) {
  std::string name = unique("VTA") + ".EXE";
  pid_t pid = start(program(name), program(name));
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(TerminateProcessesByName(lower), 1);
  EXPECT_TRUE(killed(pid));
}

TEST_F(Terminator, FullPathAndBareNameEntriesAreBothEndedAndTheLastResultCounts) {
  std::string name = unique("vtb") + ".exe";
  pid_t full = start(program(name), program(name));
  pid_t bare = start(program(name), name);
  EXPECT_EQ(TerminateProcessesByName(name), 1);
  EXPECT_TRUE(killed(full));
  EXPECT_TRUE(killed(bare));
}

TEST_F(Terminator, NameWithoutItsExtensionMatchesNothing) {
  std::string stem = unique("vtc");
  pid_t pid = start(program(stem + ".exe"), program(stem + ".exe"));
  EXPECT_EQ(TerminateProcessesByName(stem), 0);
  EXPECT_TRUE(stillRunning(pid));
}

TEST_F(Terminator, NoMatchingProcessGivesZero) {
  EXPECT_EQ(TerminateProcessesByName(unique("vtd-none") + ".exe"), 0);
  EXPECT_EQ(TerminateProcessesByName(""), 0);
}

TEST_F(Terminator, ScriptIsFoundByItsShortNameEvenWhenCut) {
  // Longer than the kernel's 15-character short name; the interpreter's argv[0] and file differ.
  std::string name = unique("vtscript") + "-serv2.exe";
  ASSERT_GT(name.size(), 15U);
  std::string fifo = dir_.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string path = dir_.path() + "/" + name;
  std::ofstream(path) << "#!/bin/sh\nexec 3<>" << fifo << "\nread x <&3\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  std::vector<std::string> args = {path};
  char* argv[] = {args[0].data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  pids_.push_back(pid);
  waitForShortName(pid, name, 200);
  EXPECT_EQ(TerminateProcessesByName(name), 1);
  EXPECT_TRUE(killed(pid));
}

TEST_F(Terminator, ShortNameAloneNeverMatches) {
  // A program that only renamed itself, and one whose longer name shares the cut short name.
  std::string name = unique("vtn") + "-service2.exe";
  ASSERT_GT(name.size(), 15U);
  pid_t renamed = fork(name, static_cast<uid_t>(-1));
  std::string decoy = name.substr(0, name.size() - 4) + ".example";
  pid_t longer = start(program(decoy), program(decoy));
  pid_t real = start(program(name), program(name));
  EXPECT_EQ(TerminateProcessesByName(name), 1);
  EXPECT_TRUE(killed(real));
  EXPECT_TRUE(stillRunning(renamed));
  EXPECT_TRUE(stillRunning(longer));
}

TEST_F(Terminator, AnotherUsersProcessesAreNeverEnded) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start processes as another user (nobody)";
  const uid_t nobody = 65534;
  std::string name = unique("vto") + ".exe";
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
  pid_t startedUnderTheName = fork(name, nobody, program(name), name);
  pid_t renamed = fork(name, nobody);
  EXPECT_EQ(TerminateProcessesByName(name), 0);
  EXPECT_TRUE(stillRunning(startedUnderTheName));
  EXPECT_TRUE(stillRunning(renamed));
  // The same program as the caller's own user is ended.
  pid_t own = start(program(name), name);
  EXPECT_EQ(TerminateProcessesByName(name), 1);
  EXPECT_TRUE(killed(own));
  EXPECT_TRUE(stillRunning(startedUnderTheName));
}

}  // namespace
}  // namespace velmora
