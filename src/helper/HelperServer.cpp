/*
 * Runs the helper's single-threaded poll loop over a signalfd, the listening socket, the tunnel's
 * output pipe and pidfd while a tunnel exists, and every accepted connection. A connection is
 * admitted by its peer credentials and sends framed messages that FrameReader splits. A Run
 * request whose descriptors are regular files and whose arguments pass checkRunRequest spawns
 * OpenVPN with those files at descriptors 3 and up. The connection that started the tunnel owns
 * it: output goes to it, losing it sends SIGTERM and sets a kill deadline, and the tunnel's end
 * reaps OpenVPN, restores DNS and sends Exited.
 */
#include "helper/HelperServer.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "helper/CommandPolicy.h"
#include "platform/RunCommand.h"
#include "platform/HelperSocket.h"
#include "platform/posix/SpawnAttributesPosix.h"

namespace velmora::helper {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Goes to stderr with the program prefix added, so callers pass text without it.
void logLine(const std::string& text) { std::fprintf(stderr, "velmora-helper: %s\n", text.c_str()); }

// Falls back to "uid N" when the lookup fails, finds no entry, or the entry does not fit the 16
// KiB buffer.
std::string userName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found) return pw.pw_name;
  return "uid " + std::to_string(uid);
}

// Calls the syscall directly; the resulting descriptor becomes readable when the process exits,
// which the loop polls for.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

struct Connection {
  UniqueFd fd;
  FrameReader reader;
  uid_t uid = 0;
};

struct Tunnel {
  pid_t pid = -1;
  UniqueFd pidfd;
  UniqueFd output;
  int owner = -1;  // connection fd, -1 once the caller has gone
  // Set once SIGTERM has been sent; when it passes, the loop sends SIGKILL and moves it on.
  std::optional<Clock::time_point> killAt;
};

}  // namespace

// Root passes even without a group; otherwise the peer's gid is checked first, then the user's
// full group list from the group database.
bool mayUseHelper(uid_t uid, gid_t peerGid, std::optional<gid_t> group) {
  if (uid == 0) return true;
  if (!group) return false;
  if (peerGid == *group) return true;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  // When 64 entries are too few, getgrouplist fails and sets count to the size it needs, so one
  // retry with the grown vector follows.
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<std::size_t>(count));
  for (gid_t g : groups)
    if (g == *group) return true;
  return false;
}

struct HelperServer::Impl {
  HelperConfig config;
  UniqueFd signals;
  // Keyed by socket descriptor; erasing an entry closes its socket.
  std::map<int, std::unique_ptr<Connection>> connections;
  std::optional<Tunnel> tunnel;

  explicit Impl(HelperConfig c) : config(std::move(c)) {}

  // A failed send drops the connection, which starts ending the tunnel if that connection owns it.
  void send(int fd, const Message& m) {
    if (sendMessage(fd, m) != 0) dropConnection(fd);
  }

  // Logs the text after the first ": ", e.g. "velmora-helper: request refused: x" logs "request
  // refused: x", then sends the whole line as Refused and drops the connection.
  void refuse(int fd, const std::string& line) {
    logLine(line.substr(line.find(':') + 2));
    sendMessage(fd, Message{MessageType::Refused, line, {}, 0});
    dropConnection(fd);
  }

  // Losing the owner only starts the end; the tunnel stays until its pidfd reports the exit.
  void dropConnection(int fd) {
    if (tunnel && tunnel->owner == fd) {
      tunnel->owner = -1;
      beginEnd();
    }
    connections.erase(fd);
  }

  // Once killAt is set, later calls neither resend SIGTERM nor move the deadline.
  void beginEnd() {
    if (!tunnel || tunnel->killAt) return;
    ::kill(tunnel->pid, SIGTERM);
    tunnel->killAt = Clock::now() + config.grace;
  }

  // Drains the non-blocking pipe until a read would block, fails or reaches end of file; with no
  // owner the output is read and discarded.
  void forwardOutput() {
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(tunnel->output.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      if (tunnel->owner >= 0) send(tunnel->owner, Message{MessageType::Output, std::string(buffer, static_cast<std::size_t>(n)), {}, 0});
      if (!tunnel) return;
    }
  }

  // OpenVPN has ended: reap it, restore the resolver it may have left changed, tell the caller.
  void finishTunnel() {
    // Output still in the pipe reaches the caller before Exited.
    forwardOutput();
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(tunnel->pid), &info, WEXITED);
    // A death by signal becomes 128 plus the signal number, e.g. SIGKILL (9) gives 137.
    const int status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    // Runs whether or not OpenVPN's down script ran; restoreDns does nothing when no change is
    // applied.
    const DnsOutcome dns = restoreDns(config.dns);
    if (!dns.log.empty()) std::fputs(dns.log.c_str(), stderr);
    logLine("openvpn (pid " + std::to_string(tunnel->pid) + ") ended with status " + std::to_string(status));
    const int owner = tunnel->owner;
    // The tunnel is cleared before the owner gets Exited, and the owner's connection is then
    // closed.
    tunnel.reset();
    if (owner >= 0) {
      sendMessage(owner, Message{MessageType::Exited, {}, {}, status});
      connections.erase(owner);
    }
  }

  // Ends a running tunnel before a new one starts: one tunnel per machine.
  void endTunnelNow() {
    if (!tunnel) return;
    beginEnd();
    // Waits for the exit for at most the rest of the grace period; on timeout or poll error
    // SIGKILL goes to the process group whose id is the pid, and finishTunnel then reaps it.
    pollfd p{tunnel->pidfd.get(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*tunnel->killAt - Clock::now());
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) ::kill(-tunnel->pid, SIGKILL);
    finishTunnel();
  }

  void startTunnel(int fd, const std::vector<std::string>& args, std::vector<UniqueFd>& files) {
    endTunnelNow();
    std::vector<std::string> argv{config.openvpnProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!config.dnsProgram.empty()) {
      // OpenVPN splits the --up and --down values into words and runs them as scripts, which
      // --script-security 2 permits; --up-restart also runs the up script when OpenVPN restarts.
      std::string script = config.dnsProgram + " --state " + config.dns.stateDirectory + " --resolv-conf " +
                           config.dns.resolvConfPath;
      if (config.dns.method) script += std::string(" --method ") + dnsMethodName(*config.dns.method);
      argv.insert(argv.end(), {"--script-security", "2", "--up", script + " up", "--down", script + " down",
                               "--up-restart"});
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return refuse(fd, "velmora-helper: cannot start openvpn: no pipe");
    UniqueFd outRead(out[0]), outWrite(out[1]);
    ::fcntl(outRead.get(), F_SETFL, O_NONBLOCK);
    // Copies far above the target numbers, so that no dup2 below overwrites a source.
    std::vector<UniqueFd> high;
    for (UniqueFd& f : files) high.emplace_back(::fcntl(f.get(), F_DUPFD_CLOEXEC, 100));

    // In the child: standard input from /dev/null, standard output and error into the pipe, then
    // the high copies onto 3, 4 and so on, matching the /dev/fd/N names from checkRunRequest's
    // default first descriptor of 3.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 2);
    for (std::size_t k = 0; k < high.size(); ++k)
      posix_spawn_file_actions_adddup2(&actions, high[k].get(), 3 + static_cast<int>(k));
    posix_spawnattr_t attr;
    initCleanSessionSpawn(attr);
    std::vector<char*> cargv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    // OpenVPN gets only the minimal environment, none of the helper's own.
    const std::vector<std::string> envStrings = minimalEnvironment();
    std::vector<char*> env;
    for (const std::string& e : envStrings) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, cargv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
    if (rc != 0)
      return refuse(fd, "velmora-helper: cannot start " + argv[0] + ": " + std::strerror(rc));
    Tunnel t;
    t.pid = pid;
    t.pidfd = UniqueFd(pidfdOpen(pid));
    t.output = std::move(outRead);
    t.owner = fd;
    // endTunnelNow above has already finished any earlier tunnel, so this one replaces nothing
    // still running.
    tunnel = std::move(t);
    logLine(userName(connections[fd]->uid) + " started openvpn (pid " + std::to_string(pid) + ")");
  }

  // Only "release" and "renew" are known; any other word is refused.
  void addressCommand(int fd, const std::string& what) {
    std::vector<std::string> argv;
    if (what == "release") argv = {"dhclient", "-r"};
    if (what == "renew") argv = {"dhclient"};
    if (argv.empty()) return refuse(fd, "velmora-helper: request refused: unknown address command \"" + what + "\"");
    logLine(userName(connections[fd]->uid) + " asked to " + what + " the addresses");
    // Taken out of the map, the connection is no longer polled or read by the loop; the thread
    // owns it and closes it when it ends.
    auto connection = std::move(connections[fd]);
    connections.erase(fd);
    // dhclient may take many seconds; the tunnel must not wait for it.
    std::thread([connection = std::move(connection), argv] {
      const std::vector<std::string> env = minimalEnvironment();
      const CommandResult r = runCommand(argv, "", 60s, &env);
      sendMessage(connection->fd.get(), Message{MessageType::CommandDone, describe(argv, r), {}, r.status});
    }).detach();
  }

  // Checks run in this order: address command, Run type, one tunnel per connection, descriptor
  // count against file arguments, each descriptor a regular file, then the allow-list.
  void handle(int fd, ReceivedMessage& received) {
    const Message& m = received.message;
    if (m.type == MessageType::AddressCommand) return addressCommand(fd, m.body);
    if (m.type != MessageType::Run) return refuse(fd, "velmora-helper: request refused: not a request (" + m.body + ")");
    if (tunnel && tunnel->owner == fd) return refuse(fd, "velmora-helper: request refused: this connection already runs OpenVPN");
    if (received.descriptors.size() != fileArgumentCount(m))
      return refuse(fd, "velmora-helper: request refused: file arguments must come with their open descriptors");
    for (std::size_t k = 0; k < received.descriptors.size(); ++k) {
      struct stat st {};
      if (::fstat(received.descriptors[k].get(), &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(fd, "velmora-helper: request refused: a passed descriptor is not a regular file");
    }
    const PolicyVerdict verdict = checkRunRequest(m.arguments);
    if (!verdict.allowed) return refuse(fd, verdict.refusal);
    startTunnel(fd, verdict.openvpnArgs, received.descriptors);
  }

  void accept() {
    // A failed credential query or a refused peer closes the socket when fd leaves scope; a
    // refused peer gets one Refused message first.
    UniqueFd fd(::accept4(config.listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return;
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return;
    if (!mayUseHelper(cred.uid, cred.gid, config.group)) {
      const std::string line = "velmora-helper: request refused: " + userName(cred.uid) + " is not in the group " +
                               (config.groupName.empty() ? std::string("of the helper") : config.groupName);
      logLine(line.substr(line.find(':') + 2));
      sendMessage(fd.get(), Message{MessageType::Refused, line, {}, 0});
      return;
    }
    auto c = std::make_unique<Connection>();
    c->uid = cred.uid;
    c->fd = std::move(fd);
    // The descriptor number becomes the key, the same one poll reports in loop.
    const int key = c->fd.get();
    connections[key] = std::move(c);
  }

  void readConnection(int fd) {
    auto it = connections.find(fd);
    if (it == connections.end()) return;
    // One read per wakeup: WouldBlock means nothing new, Malformed is refused with its reason, and
    // any status other than Progress, such as end of stream, drops the connection.
    const FrameReader::Status s = it->second->reader.readFrom(fd);
    if (s == FrameReader::Status::WouldBlock) return;
    if (s == FrameReader::Status::Malformed)
      return refuse(fd, "velmora-helper: request refused: " + it->second->reader.malformedReason());
    if (s != FrameReader::Status::Progress) return dropConnection(fd);
    // handle may drop the connection, so its entry is checked again before each message.
    while (connections.count(fd) != 0) {
      std::optional<ReceivedMessage> m = connections[fd]->reader.next();
      if (!m) break;
      handle(fd, *m);
    }
  }

  int loop() {
    for (;;) {
      // Slots 0 and 1 are the signalfd and the listener; 2 and 3 are the tunnel's output and pidfd
      // only when a tunnel exists; connections follow.
      std::vector<pollfd> fds{{signals.get(), POLLIN, 0}, {config.listener.get(), POLLIN, 0}};
      if (tunnel) {
        fds.push_back({tunnel->output.get(), POLLIN, 0});
        fds.push_back({tunnel->pidfd.get(), POLLIN, 0});
      }
      const std::size_t firstConnection = fds.size();
      for (const auto& [fd, c] : connections) fds.push_back({fd, POLLIN, 0});
      int timeout = -1;
      // One millisecond is added because the cast rounds down, and poll would otherwise wake just
      // before the deadline.
      if (tunnel && tunnel->killAt)
        timeout = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(*tunnel->killAt - Clock::now()).count() + 1));
      const int r = ::poll(fds.data(), fds.size(), timeout);
      if (r < 0 && errno != EINTR) return 1;
      if (fds[0].revents != 0) {
        signalfd_siginfo info{};
        [[maybe_unused]] const ssize_t n = ::read(signals.get(), &info, sizeof info);
        logLine("stopping");
        endTunnelNow();
        return 0;
      }
      // Tunnel slots are read before connections, because a Run handled below can create a tunnel
      // whose slots 2 and 3 were never polled in this round.
      if (tunnel && (fds[2].revents & POLLIN) != 0) forwardOutput();
      if (tunnel && fds[3].revents != 0) finishTunnel();
      // Past the deadline both the group and the process get SIGKILL, and the deadline moves ten
      // seconds on, so the kill repeats until the pidfd reports the exit.
      if (tunnel && tunnel->killAt && Clock::now() >= *tunnel->killAt) {
        ::kill(-tunnel->pid, SIGKILL);
        ::kill(tunnel->pid, SIGKILL);
        tunnel->killAt = Clock::now() + 10s;
      }
      for (std::size_t i = firstConnection; i < fds.size(); ++i)
        if (fds[i].revents != 0) readConnection(fds[i].fd);
      // Accepted last, so a new connection first appears in the next poll set.
      if ((fds[1].revents & POLLIN) != 0) accept();
    }
  }
};

HelperServer::HelperServer(HelperConfig config) : impl_(new Impl(std::move(config))) {}

HelperServer::~HelperServer() { delete impl_; }

int HelperServer::run() {
  // SIGTERM and SIGINT are blocked so that they arrive only through the signalfd, and threads
  // started later inherit the mask; with SIGPIPE ignored, a write to a caller that has gone fails
  // instead of ending the helper.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  impl_->signals = UniqueFd(::signalfd(-1, &stop, SFD_CLOEXEC));
  // The listener is made non-blocking so that accept4 returns at once when a connection vanished
  // between poll and accept.
  if (!impl_->signals) return 1;
  ::fcntl(impl_->config.listener.get(), F_SETFL, O_NONBLOCK);
  // A tunnel of an earlier helper that died may have left the resolver changed.
  const DnsOutcome dns = restoreDns(impl_->config.dns);
  if (!dns.log.empty()) std::fputs(dns.log.c_str(), stderr);
  return impl_->loop();
}

}  // namespace velmora::helper
