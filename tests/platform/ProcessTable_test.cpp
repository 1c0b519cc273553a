// The process snapshot's parsers, and the pidfd that keeps a kill from reaching a new process
// that took a vanished one's id.
#include "platform/ProcessTable.h"

#include <gtest/gtest.h>
#include <linux/sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// posix_spawn takes the environment explicitly, so the process's own environ is passed on.
extern char** environ;

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(ProcessTableParse, StatusUids) {
  struct Case {
    const char* name;
    std::string status;
    std::optional<std::array<unsigned long, 2>> uids;
  };
  // A Uid line holds real, effective, saved and filesystem ids, and the parser returns the first
  // two. It returns nullopt when there are fewer than two ids, when an id is not a number or when
  // an id is too long.
  const Case cases[] = {
      {"real and effective", "Name:\tx\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nGid:\t0\t0\t0\t0\n",
       std::array<unsigned long, 2>{1000, 0}},
      {"first line", "Uid:\t65534\t65534\t65534\t65534\n", std::array<unsigned long, 2>{65534, 65534}},
      {"no uid line", "Name:\tx\nGid:\t0\t0\t0\t0\n", std::nullopt},
      {"one id only", "Name:\tx\nUid:\t5\n", std::nullopt},
      {"not a number", "Name:\tx\nUid:\t5\tfive\t5\t5\n", std::nullopt},
      {"too long a number", "Name:\tx\nUid:\t5\t123456789012\t5\t5\n", std::nullopt},
      // The name comes first; the real line is the last that starts with "Uid:".
      {"name with a line break", "Name:\tx\nUid:\t0\t0\t0\t0\nUid:\t7\t7\t7\t7\n", std::array<unsigned long, 2>{7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseStatusUids(c.status), c.uids);
  }
}

TEST(ProcessTableParse, CmdlineFields) {
  struct Case {
    const char* name;
    std::string cmdline;
    std::vector<std::string> fields;
  };
  // With a limit of 3, at most three fields come back; a missing final NUL still ends the last
  // field, and an empty first field is kept.
  const Case cases[] = {
      {"script under its interpreter", "/bin/sh\0/opt/AppProfile/tapinstall.exe\0install\0x\0"s,
       {"/bin/sh", "/opt/AppProfile/tapinstall.exe", "install"}},
      {"program alone", "openvpn.exe\0"s, {"openvpn.exe"}},
      {"no final NUL", "a\0b"s, {"a", "b"}},
      {"empty", "", {}},
      {"empty first field", "\0b\0"s, {"", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseCmdlineFields(c.cmdline, 3), c.fields);
  }
}

// Starts /bin/sleep 30 with argv0 sleep, so the snapshot can find it by pid and name.
pid_t spawnSleeper() {
  std::string a0 = "sleep", a1 = "30";
  char* argv[] = {a0.data(), a1.data(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
  return pid;
}

std::optional<ProcessEntry> snapshotEntry(pid_t pid) {
  // Polls up to 400 times, 5 ms apart, about two seconds, until the process shows up under its pid
  // with argv0 sleep.
  for (int i = 0; i < 400; ++i) {
    for (ProcessEntry& e : snapshotProcesses())
      if (e.pid == pid && e.argv0 == "sleep") return std::move(e);
    usleep(5000);
  }
  return std::nullopt;
}

// Starts /bin/sleep under exactly this process id (needs CAP_SYS_ADMIN), or returns -1.
pid_t spawnSleeperAs(pid_t wanted) {
  // set_tid with a size of 1 asks clone3 for this exact pid; the child execs sleep and exits with
  // 127 if exec fails.
  pid_t tids[] = {wanted};
  clone_args args{};
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<std::uintptr_t>(tids);
  args.set_tid_size = 1;
  const long pid = ::syscall(SYS_clone3, &args, sizeof args);
  if (pid == 0) {
    char a0[] = "sleep", a1[] = "30";
    char* argv[] = {a0, a1, nullptr};
    ::execv("/bin/sleep", argv);
    _exit(127);
  }
  // In the parent this is the child's pid, or -1 when the syscall fails.
  return static_cast<pid_t>(pid);
}

TEST(ProcessTable, KillOfAVanishedProcessNeverReachesTheOneThatTookItsId) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process under a chosen id";
  const pid_t first = spawnSleeper();
  std::optional<ProcessEntry> seen = snapshotEntry(first);
  ASSERT_TRUE(seen.has_value());
  const auto anyProcess = [](const ProcessEntry&) { return true; };

  // The process of the snapshot ends and its id goes to another one before the kill.
  ::kill(first, SIGKILL);
  // Reaping the first process frees its pid so it can be given out again.
  ASSERT_EQ(::waitpid(first, nullptr, 0), first);
  const pid_t second = spawnSleeperAs(first);
  if (second < 0) GTEST_SKIP() << "the id could not be given again: " << std::strerror(errno);
  ASSERT_EQ(second, first);
  ASSERT_TRUE(snapshotEntry(second).has_value());
  // The stale entry from the first process must not kill the process that now holds its pid.
  EXPECT_FALSE(killProcess(*seen, anyProcess));
  usleep(20000);
  // A WNOHANG wait returning 0 means the second sleeper is still alive.
  EXPECT_EQ(::waitpid(second, nullptr, WNOHANG), 0) << "the new process must still run";

  // Its own entry does end it, and only when it still matches.
  std::optional<ProcessEntry> current = snapshotEntry(second);
  ASSERT_TRUE(current.has_value());
  // The predicate rejects the entry, so no kill is sent.
  EXPECT_FALSE(killProcess(*current, [](const ProcessEntry& e) { return e.argv0 == "other"; }));
  EXPECT_EQ(::waitpid(second, nullptr, WNOHANG), 0);
  EXPECT_TRUE(killProcess(*current, anyProcess));
  int status = 0;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  // The process must have ended by SIGKILL.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace
}  // namespace velmora
