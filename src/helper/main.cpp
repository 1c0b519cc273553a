// velmora-helper: the root side of the Velmora client on Linux. Under systemd it takes its
// listening socket from socket activation; otherwise --socket PATH --group NAME makes one.

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "helper/HelperServer.h"
#include "platform/RunCommand.h"
#include "platform/HelperProtocol.h"

namespace {

using namespace velmora;
using namespace velmora::helper;

// Returns 2 so that main can end with `return usage()`; a bad command line exits with 2, while
// die's startup failures exit with 1.
int usage() {
  std::fputs(
      "usage: velmora-helper [--socket PATH] [--group NAME] [--openvpn PATH] [--state-dir DIR]\n"
      "                      [--resolv-conf PATH] [--dns-method resolved|resolvconf|file] [--grace-ms N]\n"
      "Without --socket the listening socket comes from systemd (velmora-helper.socket).\n",
      stderr);
  return 2;
}

// Prints the message with the program's prefix to stderr and returns 1 for main to return.
int die(const std::string& text) {
  std::fprintf(stderr, "velmora-helper: %s\n", text.c_str());
  return 1;
}

// Space, tab and newline all count as blanks here.
bool hasBlank(const std::string& s) { return s.find_first_of(" \t\n") != std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath, groupName = "velmora", openvpn = "openvpn";
  HelperConfig config;
  // Every option takes the next argument. An option given last, so with no value, or an unknown
  // one ends in usage(): `velmora-helper --socket` exits with 2. A --grace-ms value that atoi
  // cannot read becomes 0.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--socket" && hasValue) socketPath = argv[++i];
    else if (a == "--group" && hasValue) groupName = argv[++i];
    else if (a == "--openvpn" && hasValue) openvpn = argv[++i];
    else if (a == "--state-dir" && hasValue) config.dns.stateDirectory = argv[++i];
    else if (a == "--resolv-conf" && hasValue) config.dns.resolvConfPath = argv[++i];
    else if (a == "--dns-method" && hasValue) {
      DnsMethod m;
      // An unknown DNS method is a usage error rather than a silent fallback to the default.
      if (!parseDnsMethod(argv[++i], m)) return usage();
      config.dns.method = m;
    } else if (a == "--grace-ms" && hasValue) config.grace = std::chrono::milliseconds(std::atoi(argv[++i]));
    else return usage();
  }
  if (::geteuid() != 0) return die("must run as root");
  // An empty result means no such program was found, and the helper cannot start tunnels without
  // one.
  config.openvpnProgram = findSystemProgram(openvpn);
  if (config.openvpnProgram.empty()) return die("no openvpn program (" + openvpn + ")");
  // The DNS script is expected beside the helper's own executable. When it is not executable, the
  // helper keeps running and config.dnsProgram keeps its default.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string dns = (self.parent_path() / "velmora-dns").string();
  if (::access(dns.c_str(), X_OK) == 0) config.dnsProgram = dns;
  else std::fprintf(stderr, "velmora-helper: no %s: pushed name servers will not be applied\n", dns.c_str());
  // OpenVPN splits its script command at blanks.
  if (hasBlank(config.dnsProgram) || hasBlank(config.dns.stateDirectory) || hasBlank(config.dns.resolvConfPath))
    return die("the DNS script, state directory and resolv.conf paths may not contain blanks");
  ::mkdir(config.dns.stateDirectory.c_str(), 0755);

  // `--group ""` skips the lookup, so config.group stays empty and the socket below gets group 0.
  if (!groupName.empty()) {
    group* g = ::getgrnam(groupName.c_str());
    if (g == nullptr) return die("no group " + groupName);
    config.group = g->gr_gid;
    config.groupName = groupName;
  }

  // Socket activation is accepted only when LISTEN_PID is this process, so variables inherited
  // from a parent are ignored, and when exactly one descriptor was passed.
  const char* listenPid = std::getenv("LISTEN_PID");
  const char* listenFds = std::getenv("LISTEN_FDS");
  if (socketPath.empty()) {
    if (listenPid == nullptr || listenFds == nullptr || std::atoi(listenPid) != ::getpid() || std::atoi(listenFds) != 1)
      return die("no --socket given and no socket from systemd");
    // Passed descriptors start at 3. It is made close-on-exec on the next line so that children
    // such as openvpn do not inherit the listener.
    config.listener = UniqueFd(3);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
  } else {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL. On Linux it is 108 bytes, so the path can have
    // at most 107 characters.
    if (socketPath.size() >= sizeof address.sun_path) return die("socket path too long");
    std::strcpy(address.sun_path, socketPath.c_str());
    ::mkdir(std::filesystem::path(socketPath).parent_path().c_str(), 0755);
    // lstat does not follow links, so a symlink or a regular file at the path makes startup fail
    // instead of being deleted. Only a leftover socket is unlinked so that bind can succeed.
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode)) return die(socketPath + " exists and is not a socket");
      ::unlink(socketPath.c_str());
    }
    config.listener = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // With umask 0177 the socket file is created with mode 0600 or less, so nobody but root can
    // connect before the chmod below. The old umask is restored right after bind.
    const mode_t old = ::umask(0177);
    const bool bound = ::bind(config.listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound) return die("cannot bind " + socketPath + ": " + std::strerror(errno));
    // The file is owned by root and the chosen group, and mode 0660 lets only root and that
    // group's members connect. The backlog is 16.
    if (::chown(socketPath.c_str(), 0, config.group ? *config.group : 0) != 0 ||
        ::chmod(socketPath.c_str(), 0660) != 0 || ::listen(config.listener.get(), 16) != 0)
      return die("cannot set up " + socketPath + ": " + std::strerror(errno));
  }
  std::fprintf(stderr, "velmora-helper: serving %s (group %s)\n", socketPath.empty() ? "the systemd socket" : socketPath.c_str(),
               groupName.c_str());
  // The server takes the configuration, including the listening descriptor. run() blocks until it
  // stops, and its result becomes the exit status.
  HelperServer server(std::move(config));
  const int rc = server.run();
  // Only a socket file the helper made itself is removed; an activated socket is left alone.
  if (!socketPath.empty()) ::unlink(socketPath.c_str());
  return rc;
}
