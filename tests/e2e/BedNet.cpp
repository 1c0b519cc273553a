/*
 * Probes the bed from inside the client namespace using POSIX calls and /proc. Environment checks
 * decide whether this process runs where the tests need it. One deadline-bounded TCP exchange
 * underlies the web, relay and refusal probes. /proc scans find live processes by name or by
 * parentage, and a request/reply file pair in the agent's folder lets the unprivileged tests ask
 * root for scripted actions. Each network helper fixes one deadline at its start, so connect, send
 * and receive share that budget instead of each getting the full time-out.
 */
#include "BedNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace fs = std::filesystem;

namespace velmora::test {

namespace {

using Clock = std::chrono::steady_clock;

// Formats a failing step with the system's text for an errno value, as "connect: " followed by
// that text.
std::string errorText(const char* step, int error) { return std::string(step) + ": " + std::strerror(error); }

// Time left until the deadline, as a poll time-out; it is clamped to 0 once the deadline has
// passed, so poll returns at once instead of blocking forever on a negative value.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Owns one non-blocking, close-on-exec IPv4 TCP socket and closes it at scope exit; fd_ stays
// negative when socket() failed, which callers check through get().
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copying is deleted so two owners never close the same descriptor.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Connects the non-blocking socket; returns 0 or the errno of the failure (ETIMEDOUT on time-out).
int connectWithin(int fd, const std::string& ip, int port, Clock::time_point deadline) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Text that is not a dotted IPv4 address is reported as EINVAL before the socket is used.
  if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) return EINVAL;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return 0;
  // Anything but EINPROGRESS is an immediate failure, returned as it is.
  if (errno != EINPROGRESS) return errno;
  // Writability marks the end of the pending connect, whether it succeeded or not; the outcome is
  // read from SO_ERROR below.
  pollfd p{fd, POLLOUT, 0};
  const int n = ::poll(&p, 1, remainingMs(deadline));
  // A return of 0 means the deadline passed with the connect still pending.
  if (n == 0) return ETIMEDOUT;
  if (n < 0) return errno;
  // SO_ERROR holds 0 on success or the errno of the failed connect, such as ECONNREFUSED, which
  // connectionRefused depends on.
  int error = 0;
  socklen_t len = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
  return error;
}

// Reads up to the first NUL byte, which is the whole text of an ordinary file but only argv[0] of
// /proc/PID/cmdline; a missing file gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  std::getline(in, text, '\0');
  return text;
}

}  // namespace

// Falls back to "velmora" when the variable is unset or empty.
std::string bedName() {
  const char* name = std::getenv("VELMORA_TB_NAME");
  return name != nullptr && *name != '\0' ? name : "velmora";
}

// Keeps at most 8 characters of the bed's name before the suffix, e.g. "velmora" gives
// "velmora-c0".
std::string clientInterface() { return bedName().substr(0, 8) + "-c0"; }

// Runs the checks in order: not root, an agent folder set, a recorded namespace, this process's
// namespace matching it, and the client interface present. The first check that fails returns its
// text, so an empty string means every check passed.
std::string notInBedReason() {
  if (::geteuid() == 0 || ::getuid() == 0)
    return "runs the client as the bed's unprivileged user beside velmora-helper: start it through ctest -L e2e (as root)";
  const char* agent = std::getenv("VELMORA_E2E_AGENT");
  if (agent == nullptr || *agent == '\0')
    return "no bed agent (VELMORA_E2E_AGENT): start it through ctest -L e2e, which starts it beside the tests";
  const char* recorded = std::getenv("VELMORA_E2E_NETNS");
  if (recorded == nullptr || *recorded == '\0')
    return "not started inside the test bed's client namespace " + bedName() +
           "-cli (run through ctest -L e2e, which brings the bed up and starts the tests there)";
  struct stat self {};
  if (::stat("/proc/self/ns/net", &self) != 0) return errorText("stat /proc/self/ns/net", errno);
  // A namespace is identified by the device and inode of its /proc link, written as "dev:ino" and
  // compared with the recorded text.
  const std::string mine = std::to_string(self.st_dev) + ":" + std::to_string(self.st_ino);
  if (mine != recorded)
    return "this process's network namespace (" + mine + ") is not the bed's client namespace (" + recorded + ")";
  if (::if_nametoindex(clientInterface().c_str()) == 0)
    return "the bed's client interface " + clientInterface() + " is missing from this network namespace";
  return {};
}

// Sends the whole request, then reads until the peer closes. ok is true only when both finish
// before the shared deadline; on failure the text names the step and keeps what had arrived.
Exchange exchange(const std::string& ip, int port, const std::string& request, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  Socket s;
  if (s.get() < 0) return {false, errorText("socket", errno)};
  if (const int error = connectWithin(s.get(), ip, port, deadline); error != 0) return {false, errorText("connect", error)};
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns writing to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the test process.
    const ssize_t n = ::send(s.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    // A zero return, EAGAIN or EINTR falls through to wait for room; any other error ends the
    // exchange.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return {false, errorText("send", errno)};
    pollfd p{s.get(), POLLOUT, 0};
    if (::poll(&p, 1, remainingMs(deadline)) <= 0) return {false, "send: timed out"};
  }
  Exchange result{true, {}};
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(s.get(), buf, sizeof buf, 0);
    if (n > 0) {
      result.text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // A zero-byte read is the peer's orderly close, the only way this loop ends with ok true.
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return {false, errorText("recv", errno) + " after: " + result.text};
    pollfd p{s.get(), POLLIN, 0};
    if (::poll(&p, 1, remainingMs(deadline)) <= 0) return {false, "recv: timed out after: " + result.text};
  }
  return result;
}

Exchange getThroughTunnel(std::chrono::milliseconds timeout) {
  return exchange(kWebAddress, 80, "GET / HTTP/1.0\r\nHost: www.velmora.test\r\n\r\n", timeout);
}

Exchange relayPage(int relay, std::chrono::milliseconds timeout) {
  return exchange("198.18.0." + std::to_string(10 + relay), 9522, "GET http://relay.velmora.test/ HTTP/1.0\r\n\r\n", timeout);
}

// Only ECONNREFUSED counts: a time-out, an unreachable host or a socket that failed to open all
// give false.
bool connectionRefused(const std::string& ip, int port) {
  Socket s;
  return connectWithin(s.get(), ip, port, Clock::now() + std::chrono::seconds(2)) == ECONNREFUSED;
}

// Walks every address entry of every interface; the interface counts once any of its entries is
// AF_INET. A getifaddrs failure reads as no address.
bool hasIpv4Address(const std::string& interface) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next)
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET && interface == a->ifa_name) found = true;
  ::freeifaddrs(list);
  return found;
}

// Keeps only numeric /proc entries whose network namespace has this process's device and inode;
// processes whose namespace link cannot be stat'ed are skipped too.
std::vector<int> livePidsNamed(const std::string& name) {
  std::vector<int> pids;
  struct stat ownNet {};
  if (::stat("/proc/self/ns/net", &ownNet) != 0) return pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pidText = entry.path().filename().string();
    if (pidText.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat net {};
    if (::stat((entry.path() / "ns/net").c_str(), &net) != 0 || net.st_ino != ownNet.st_ino || net.st_dev != ownNet.st_dev)
      continue;
    const std::string stat = readFile(entry.path() / "stat");
    const auto close = stat.rfind(')');
    // In /proc/PID/stat the state letter follows ") " after the command name, which is searched
    // from the right because the name itself may hold parentheses; 'Z' marks a zombie.
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    std::string comm = readFile(entry.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    std::string argv0 = readFile(entry.path() / "cmdline");
    // Keeps the part after the last slash, e.g. "AppProfile/openvpn.exe" gives "openvpn.exe"; comm
    // is compared with the name cut to 15 characters, as the kernel cuts it.
    argv0 = argv0.substr(argv0.find_last_of('/') == std::string::npos ? 0 : argv0.find_last_of('/') + 1);
    if (argv0 == name || comm == name.substr(0, 15)) pids.push_back(std::stoi(pidText));
  }
  return pids;
}

// Joins the name and arguments with single spaces, so an argument holding a space reaches the
// agent as two words.
int runBedScript(const std::string& name, const std::vector<std::string>& args) {
  std::string request = name;
  for (const auto& a : args) request += " " + a;
  return askBedAgent(request);
}

// Writes one line to DIR/request, then reads the status number from DIR/reply; -1 when the
// variable is unset, the request cannot be written or no number can be read.
int askBedAgent(const std::string& request) {
  const char* dir = std::getenv("VELMORA_E2E_AGENT");
  if (dir == nullptr) return -1;
  {
    std::ofstream out(std::string(dir) + "/request");
    out << request << "\n";
    // The inner scope flushes and closes the request file before the reply is opened.
    if (!out) return -1;
  }
  std::ifstream in(std::string(dir) + "/reply");
  int status = -1;
  in >> status;
  return status;
}

// Unlike livePidsNamed, this scan is not limited to this network namespace: it takes every live
// process whose comm is exactly openvpn and whose parent's comm is velmora-helper.
std::vector<int> helperOpenVpnPids() {
  std::vector<int> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pidText = entry.path().filename().string();
    if (pidText.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm = readFile(entry.path() / "comm");
    if (comm != "openvpn\n") continue;
    const std::string stat = readFile(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    // The parent pid is the field after the state letter, starting four characters past the
    // closing parenthesis.
    const int ppid = std::atoi(stat.c_str() + close + 4);
    if (readFile("/proc/" + std::to_string(ppid) + "/comm") == "velmora-helper\n") pids.push_back(std::stoi(pidText));
  }
  return pids;
}

// Reads the first number on the Uid: line, the real user id; -1 when the file is gone or has no
// such line.
int uidOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Uid:", 0) == 0) return std::atoi(line.c_str() + 4);
  return -1;
}

std::vector<int> uidsOf(const std::vector<int>& pids) {
  std::vector<int> uids;
  for (int pid : pids) uids.push_back(uidOf(pid));
  return uids;
}

// The list ends at an entry whose index is 0; a failing call gives an empty list.
std::vector<std::string> tunDevices() {
  std::vector<std::string> names;
  struct if_nameindex* list = ::if_nameindex();
  if (list == nullptr) return names;
  for (struct if_nameindex* i = list; i->if_index != 0; ++i)
    if (std::string(i->if_name).rfind("tun", 0) == 0) names.emplace_back(i->if_name);
  ::if_freenameindex(list);
  return names;
}

// Drops everything through the first newline; with no newline, npos + 1 wraps to 0, so the whole
// text is kept, and an empty file stays empty.
std::string routes() {
  std::string text = readFile("/proc/net/route");
  return text.substr(std::min(text.size(), text.find('\n') + 1));
}

// Asks the system resolver for IPv4 stream addresses and returns the first one as dotted text; any
// failure gives the empty string that the tests read as "does not resolve".
std::string resolve(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
  ::freeaddrinfo(result);
  return text;
}

std::string fileText(const std::string& path) { return readFile(path); }

// Falls back to the state folder under the compile-time VELMORA_TESTBED_DIR when the variable is
// unset or empty.
std::string bedState() {
  const char* state = std::getenv("VELMORA_TB_STATE");
  return state != nullptr && *state != '\0' ? state : std::string(VELMORA_TESTBED_DIR) + "/state";
}

}  // namespace velmora::test
