#include "platform/InstanceActivation.h"

#include "platform/SingleInstance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

constexpr char kRequest[] = "activate\n";
constexpr int kReplyWaitMs = 1000;

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool peerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

}  // namespace

std::string activationAddress(std::string_view name) {
  const InstanceLock dir = privateLockDirectory();
  if (dir.state != InstanceLockState::Acquired) return {};
  return dir.path + "/" + std::string(name) + ".activate";
}

UniqueFd listenForActivation(const std::string& address) {
  sockaddr_un addr{};
  if (!fillAddress(address, addr)) return {};
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  // Only the guard's holder gets here, so a socket at the address is a dead instance's; a file
  // of another user (in a shared /tmp) is not ours to remove, and bind then fails.
  struct stat st {};
  if (::lstat(address.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) ::unlink(address.c_str());
  const mode_t old = ::umask(0077);
  const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0 || ::listen(fd.get(), 8) != 0) return {};
  return fd;
}

int takeActivationRequests(int listenFd) {
  int taken = 0;
  for (;;) {
    UniqueFd peer(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer) return taken;  // EAGAIN: nothing more waiting
    if (!peerIsSameUser(peer.get())) continue;
    ++taken;
    // The reply tells the second instance that someone heard it.
    ssize_t ignored = ::send(peer.get(), "ok\n", 3, MSG_NOSIGNAL);
    (void)ignored;
  }
}

bool requestActivation(const std::string& address) {
  sockaddr_un addr{};
  if (!fillAddress(address, addr)) return false;
  // Never talk to a channel another user put in our place.
  struct stat st {};
  if (::lstat(address.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return false;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
  if (!peerIsSameUser(fd.get())) return false;
  if (::send(fd.get(), kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kRequest - 1))
    return false;
  pollfd p{fd.get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, kReplyWaitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  char reply[8];
  return ::recv(fd.get(), reply, sizeof reply, 0) > 0;
}

}  // namespace velmora
