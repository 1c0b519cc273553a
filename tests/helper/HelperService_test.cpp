// The real velmora-helper (root) and openvpn.exe (velmora-openvpn) on a socket in a temporary
// directory, with a stand-in for the system's openvpn: callers as other users, files passed as
// descriptors, output and status streamed back, the tunnel ended when the caller dies, refusals.
// Needs root (to start the helper and to run callers as other users); skips otherwise.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "helper/DnsApply.h"
#include "platform/HelperSocket.h"

namespace velmora::helper {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The helper is started with --group daemon, so this account passes the group check and nobody
// (below) fails it.
constexpr uid_t kMemberUid = 1;      // daemon, whose primary group is the helper's group below
constexpr gid_t kMemberGid = 1;
constexpr uid_t kOutsiderUid = 65534;  // nobody
constexpr gid_t kOutsiderGid = 65534;

// Every file is given relative to the app directory. The five values after --auth-user-pass, --ca,
// --cert, --key and --tls-auth arrive at OpenVPN as /dev/fd/3 through /dev/fd/7, in this order.
const std::vector<std::string> kClientLine = {
    "--client", "--dev", "tun", "--proto", "udp", "--remote", "fr-par.vpn.velmora.test", "1194",
    "--auth-user-pass", "AppProfile/account.dat", "--auth-nocache", "--ca", "AppProfile/cert/ca.crt",
    "--cert", "AppProfile/cert/cert.crt", "--key", "AppProfile/cert/key.key", "--tls-auth", "AppProfile/cert/ta.key", "1"};

struct ClientRun {
  int status = -1;  // exit code; -1 while running or killed
  std::string output;
};

// Polls every 20 ms. It checks once more after the deadline, so a condition that became true
// during the last sleep still counts.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

class HelperServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // After a skip, TearDown still runs; helper_ stays -1 and dir_ stays empty, so it stops no
    // helper and removes no directory.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: starts velmora-helper and runs callers as other users";
    char pattern[] = "/tmp/velmora-helper-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);
    app_ = dir_ + "/app";
    fs::create_directories(app_ + "/AppProfile/cert");
    writeFile(app_ + "/AppProfile/account.dat", "demo\nvelmora\n");
    for (const char* name : {"ca.crt", "cert.crt", "key.key", "ta.key"})
      writeFile(app_ + "/AppProfile/cert/" + name, std::string("content of ") + name + "\n");
    // VELMORA_OPENVPN and STAND_IN_SYSTEM_OPENVPN are paths supplied as macros to the test build.
    fs::copy_file(VELMORA_OPENVPN, app_ + "/AppProfile/openvpn.exe");
    openvpn_ = dir_ + "/openvpn";
    fs::copy_file(STAND_IN_SYSTEM_OPENVPN, openvpn_);
    writeFile(dir_ + "/resolv.conf", kResolvConf);
    // Both branches give 0755, so every file and directory can be read by the callers' accounts,
    // and the programs can be run.
    for (const auto& e : fs::recursive_directory_iterator(dir_)) ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0755);
    startHelper();
  }

  void TearDown() override {
    if (helper_ > 0) {
      ::kill(helper_, SIGTERM);
      int status = 0;
      ::waitpid(helper_, &status, 0);
    }
    if (const pid_t p = standInPid(); p > 0) ::kill(p, SIGKILL);
    if (HasFailure()) std::cerr << "helper's log:\n" << readFile(dir_ + "/helper.log");
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The child sends its stderr to helper.log and execs the helper with every path pointing into
  // the temporary directory. _exit(127) runs only if the exec fails. The parent takes the socket
  // file's appearance, within 5 s, as the sign that the helper listens.
  void startHelper() {
    socket_ = dir_ + "/helper.sock";
    helper_ = ::fork();
    if (helper_ == 0) {
      const int log = ::open((dir_ + "/helper.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 2);
      ::execl(VELMORA_HELPER, VELMORA_HELPER, "--socket", socket_.c_str(), "--group", "daemon", "--openvpn",
              openvpn_.c_str(), "--state-dir", (dir_ + "/state").c_str(), "--resolv-conf", (dir_ + "/resolv.conf").c_str(),
              "--dns-method", "file", "--grace-ms", "1500", nullptr);
      ::_exit(127);
    }
    ASSERT_TRUE(waitUntil([this] { return fs::exists(socket_); }, 5s)) << "the helper made no socket";
  }

  pid_t standInPid() const {
    std::ifstream in(openvpn_ + ".pid");
    pid_t pid = -1;
    in >> pid;
    return pid;
  }

  // Starts openvpn.exe as uid/gid in the app directory; its stdout and stderr go to a pipe.
  pid_t startClient(uid_t uid, gid_t gid, const std::vector<std::string>& args, int& out) {
    // O_CLOEXEC keeps both original pipe ends out of the exec'd program. Only the copies made by
    // dup2 on 1 and 2 survive, so closing p[1] in the parent lets a read see end of file once the
    // client's side is gone.
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(p[1], 1);
      ::dup2(p[1], 2);
      // setgroups(0) drops root's supplementary groups, and setgid must come before setuid,
      // because a process that is no longer root cannot change its group. Exit 126 marks a failed
      // drop, 127 a failed exec.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::chdir(app_.c_str()) != 0) ::_exit(126);
      ::setenv("VELMORA_HELPER_SOCKET", socket_.c_str(), 1);
      // The relative program path and the relative file paths in args resolve in app_, because
      // chdir ran first.
      std::vector<char*> argv{const_cast<char*>("AppProfile/openvpn.exe")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv("AppProfile/openvpn.exe", argv.data());
      ::_exit(127);
    }
    ::close(p[1]);
    out = p[0];
    return pid;
  }

  // At most one read per call. On timeout, error or end of file, `into` is left unchanged.
  static void readSome(int fd, std::string& into, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  }

  // Reads openvpn.exe's output from `out` into `output` until the tunnel is up (true) or 5 s pass.
  static bool readUntilConnected(int out, std::string& output) {
    // Reads in 10 ms slices, so the 5 s limit is checked often.
    return waitUntil([&] {
      readSome(out, output, 10ms);
      return output.find("Initialization Sequence Completed") != std::string::npos;
    }, 5s);
  }

  // Reads while waiting up to 10 s for the client to exit. After it exits, reads go on until a 50
  // ms read adds nothing, because output can still sit in the pipe. A signal death gives status
  // -1. On timeout the client is killed, reaped and reported as a failure.
  ClientRun runClient(uid_t uid, gid_t gid, const std::vector<std::string>& args) {
    int out = -1;
    const pid_t pid = startClient(uid, gid, args, out);
    ClientRun run;
    const auto end = Clock::now() + 10s;
    int status = 0;
    while (Clock::now() < end) {
      readSome(out, run.output, 50ms);
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        while (true) {
          const std::size_t before = run.output.size();
          readSome(out, run.output, 50ms);
          if (run.output.size() == before) break;
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::close(out);
        return run;
      }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(out);
    ADD_FAILURE() << "openvpn.exe did not end; output:\n" << run.output;
    return run;
  }

  static constexpr const char* kResolvConf = "nameserver 198.18.0.1\n";
  std::string dir_, app_, openvpn_, socket_;
  pid_t helper_ = -1;
};

TEST_F(HelperServiceTest, AGroupMemberGetsOpenVpnWithItsFilesAsDescriptorsAndItsStatus) {
  writeFile(openvpn_ + ".mode", "exit 3\n");
  const ClientRun run = runClient(kMemberUid, kMemberGid, kClientLine);
  EXPECT_EQ(run.status, 3) << run.output;
  // The helper's own options follow the caller's, and the files arrive as descriptors 3..7.
  EXPECT_NE(run.output.find("stand-in openvpn: --ignore-unknown-option block-outside-dns --client --dev tun"),
            std::string::npos) << run.output;
  // Descriptors follow the order of the file options: account.dat is 3, ca.crt is 4 and ta.key is
  // 7.
  EXPECT_NE(run.output.find("--auth-user-pass /dev/fd/3 --auth-nocache --ca /dev/fd/4"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("--mute 0 --script-security 2 --up"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("file /dev/fd/3: demo\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("file /dev/fd/4: content of ca.crt\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("file /dev/fd/7: content of ta.key\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Initialization Sequence Completed\n"), std::string::npos);
}

TEST_F(HelperServiceTest, KillingOpenvpnExeEndsOpenVpnWithSigtermAndRestoresTheResolver) {
  // As if the up script had applied the tunnel's name servers.
  DnsConfig dns;
  dns.stateDirectory = dir_ + "/state";
  dns.resolvConfPath = dir_ + "/resolv.conf";
  dns.method = DnsMethod::File;
  ASSERT_TRUE(applyDns(dns, "tun0", DnsSettings{{"198.18.8.1"}, {}}).ok);
  ASSERT_NE(readFile(dir_ + "/resolv.conf"), kResolvConf);

  int out = -1;
  const pid_t client = startClient(kMemberUid, kMemberGid, kClientLine, out);
  std::string output;
  ASSERT_TRUE(readUntilConnected(out, output)) << output;
  const pid_t openvpn = standInPid();
  ASSERT_GT(openvpn, 0);
  ::kill(client, SIGKILL);
  int status = 0;
  ::waitpid(client, &status, 0);
  ::close(out);
  EXPECT_TRUE(waitUntil([&] { return fs::exists(openvpn_ + ".terminated"); }, 3s)) << "OpenVPN got no SIGTERM";
  // kill with signal 0 only tests whether the process exists, and fails once it is gone.
  EXPECT_TRUE(waitUntil([&] { return ::kill(openvpn, 0) != 0; }, 3s)) << "OpenVPN still runs";
  EXPECT_TRUE(waitUntil([&] { return readFile(dir_ + "/resolv.conf") == kResolvConf; }, 3s));
}

// Only the pipe is closed and the client is not killed. The test expects openvpn.exe to end on its
// own once nobody reads its output, and its OpenVPN to get SIGTERM.
TEST_F(HelperServiceTest, OpenvpnExeEndsTheTunnelWhenTheClientReadingItsOutputDies) {
  int out = -1;
  const pid_t client = startClient(kMemberUid, kMemberGid, kClientLine, out);
  std::string output;
  ASSERT_TRUE(readUntilConnected(out, output)) << output;
  ::close(out);  // as when the client is killed: openvpn.exe lives on in its own session
  int status = 0;
  EXPECT_TRUE(waitUntil([&] { return ::waitpid(client, &status, WNOHANG) == client; }, 3s)) << "openvpn.exe still runs";
  EXPECT_TRUE(waitUntil([&] { return fs::exists(openvpn_ + ".terminated"); }, 3s)) << "OpenVPN got no SIGTERM";
  // If the client still runs after all, it is killed and reaped so nothing outlives the test.
  if (::waitpid(client, &status, WNOHANG) == 0) {
    ::kill(client, SIGKILL);
    ::waitpid(client, &status, 0);
  }
}

TEST_F(HelperServiceTest, ANewRequestEndsTheRunningTunnelFirst) {
  int outA = -1, outB = -1;
  const pid_t a = startClient(kMemberUid, kMemberGid, kClientLine, outA);
  std::string first;
  ASSERT_TRUE(readUntilConnected(outA, first));
  const pid_t firstOpenVpn = standInPid();
  const pid_t b = startClient(0, 0, kClientLine, outB);
  int status = 0;
  ASSERT_TRUE(waitUntil([&] { return ::waitpid(a, &status, WNOHANG) == a; }, 5s)) << "the first caller was not ended";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(fs::exists(openvpn_ + ".terminated"));
  EXPECT_TRUE(waitUntil([&] { return standInPid() != firstOpenVpn && standInPid() > 0; }, 5s));
  ::kill(b, SIGKILL);
  ::waitpid(b, &status, 0);
  ::close(outA);
  ::close(outB);
}

// Sends a run request as raw frames, for requests that openvpn.exe itself would never make.
std::string rawRequest(const std::string& socketPath, const Message& request, const std::vector<int>& fds) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "no connection";
  sendMessage(fd, request, fds);
  FrameReader reader;
  std::optional<ReceivedMessage> reply = receiveMessage(fd, reader);
  ::close(fd);
  return reply && reply->message.type == MessageType::Refused ? reply->message.body : "no refusal";
}

// Each case appends options to a valid line. The helper must refuse, and openvpn.exe must exit 1
// after printing exactly one line that begins with the refusal prefix. The collected table is
// printed at the end.
TEST_F(HelperServiceTest, RefusesBadRequestsAndStartsNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
  } cases[] = {
      {"--plugin", {"--plugin", "/tmp/evil.so"}},
      {"--up", {"--up", "/tmp/evil"}},
      {"--config", {"--config", "/etc/shadow"}},
      {"--script-security", {"--script-security", "3"}},
      {"--management", {"--management", "127.0.0.1", "7505"}},
      {"--log", {"--log", "/etc/passwd"}},
      {"--cd", {"--cd", "/root"}},
      {"unknown option", {"--route-up", "/tmp/evil"}},
      {"proxy off loopback", {"--http-proxy", "198.18.0.7", "3128"}},
  };
  std::ostringstream table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = kClientLine;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ClientRun run = runClient(kMemberUid, kMemberGid, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.rfind("velmora-helper: request refused: ", 0), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    table << "  " << c.name << " | " << run.output;
  }
  // A path where a file belongs, sent as text by a caller that opens nothing.
  std::vector<RunArgument> pathRequest = runArgumentsFor(kClientLine);
  // With every isFile cleared, the paths travel as plain text and no descriptors are sent.
  for (RunArgument& a : pathRequest) a.isFile = false;
  const std::string pathRefusal = rawRequest(socket_, Message{MessageType::Run, {}, pathRequest, 0}, {});
  EXPECT_NE(pathRefusal.find("files must be passed as open descriptors"), std::string::npos) << pathRefusal;
  table << "  path instead of a descriptor | " << pathRefusal << "\n";
  // A descriptor that is not a regular file (a pipe) where the CA belongs.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // "x" follows --ca and so is marked as a file; the pipe's read end is sent as its descriptor.
  std::vector<RunArgument> oneFile = runArgumentsFor({"--client", "--ca", "x"});
  const std::string pipeRefusal = rawRequest(socket_, Message{MessageType::Run, {}, oneFile, 0}, {pipeFds[0]});
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_NE(pipeRefusal.find("not a regular file"), std::string::npos) << pipeRefusal;
  table << "  pipe as a file | " << pipeRefusal << "\n";
  // A caller outside the group, even with the socket opened to everyone by mistake.
  ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
  const ClientRun outsider = runClient(kOutsiderUid, kOutsiderGid, kClientLine);
  EXPECT_EQ(outsider.status, 1);
  EXPECT_NE(outsider.output.find("velmora-helper: request refused: nobody is not in the group daemon"), std::string::npos)
      << outsider.output;
  table << "  caller outside the group | " << outsider.output;
  EXPECT_FALSE(fs::exists(openvpn_ + ".pid")) << "OpenVPN was started";
  std::cout << "refusal table (request | what openvpn.exe printed):\n" << table.str();
}

TEST_F(HelperServiceTest, AnAccountOutsideTheGroupIsToldHowToJoinIt) {
  // With the socket at its default permissions, openvpn.exe reports the failure itself, with a
  // hint on how to join the group.
  const ClientRun run = runClient(kOutsiderUid, kOutsiderGid, kClientLine);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("openvpn.exe: ERROR: this account may not use the Velmora service"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("sudo usermod -aG velmora"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(openvpn_ + ".pid")) << "OpenVPN was started";
}

TEST_F(HelperServiceTest, TakesItsSocketFromSocketActivation) {
  // As systemd starts it: the listening socket as descriptor 3, LISTEN_PID and LISTEN_FDS set.
  ::kill(helper_, SIGTERM);
  int status = 0;
  ::waitpid(helper_, &status, 0);
  socket_ = dir_ + "/activated.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // LISTEN_PID is set in the child after fork, so it names the pid that exec keeps and the helper
  // sees as its own. The parent closes its copy of the listener after the fork.
  helper_ = ::fork();
  if (helper_ == 0) {
    ::dup2(listener, 3);
    ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
    ::setenv("LISTEN_FDS", "1", 1);
    const int log = ::open((dir_ + "/helper.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(log, 2);
    ::execl(VELMORA_HELPER, VELMORA_HELPER, "--group", "daemon", "--openvpn", openvpn_.c_str(), "--state-dir",
            (dir_ + "/state").c_str(), "--resolv-conf", (dir_ + "/resolv.conf").c_str(), "--dns-method", "file", nullptr);
    ::_exit(127);
  }
  ::close(listener);
  writeFile(openvpn_ + ".mode", "exit 5\n");
  const ClientRun run = runClient(kMemberUid, kMemberGid, kClientLine);
  EXPECT_EQ(run.status, 5) << run.output;
  EXPECT_NE(run.output.find("Initialization Sequence Completed"), std::string::npos) << run.output;
}

TEST_F(HelperServiceTest, WithoutAHelperAUserIsToldHowToStartTheService) {
  ::kill(helper_, SIGTERM);
  int status = 0;
  ::waitpid(helper_, &status, 0);
  // Set to -1 so TearDown does not signal or wait for the stopped helper again.
  helper_ = -1;
  const ClientRun run = runClient(kMemberUid, kMemberGid, kClientLine);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("ERROR: the Velmora service is not running"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("systemctl enable --now velmora-helper.socket"), std::string::npos) << run.output;
  // The whole message, with the systemctl hint, is one line.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1);
}

}  // namespace
}  // namespace velmora::helper
