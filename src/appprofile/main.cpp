// AppProfile/openvpn.exe on Linux, run as the user. With the Velmora helper's socket present it
// hands the helper OpenVPN's arguments and the descriptors of the files they name (opened here,
// as the user, relative to the working directory), copies every byte the helper streams to its
// stdout and exits with OpenVPN's status; killing it ends the tunnel. Without a helper it runs
// OpenVPN itself when it is root, and otherwise says how to start the service.

#include <fcntl.h>
#include <poll.h>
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
#include <vector>

#include "platform/HelperSocket.h"

namespace {

using namespace velmora;
using namespace velmora::helper;

// Some command lines name the Windows-only --block-outside-dns before the option that makes it
// ignorable, so ours comes first. "--mute 0" comes last so that it wins over the client's
// "--mute 3": muting can swallow the "Initialization Sequence Completed" line, and that line is
// the only sign of a finished connection the client has.
std::vector<std::string> withOurOptions(int argc, char** argv) {
  std::vector<std::string> args{"--ignore-unknown-option", "block-outside-dns"};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  args.insert(args.end(), {"--mute", "0"});
  return args;
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int sayAndFail(const std::string& line) {
  writeAll(1, line + "\n");
  return 1;
}

// The helper's socket, connected; -1 (errno set) when there is no helper to talk to.
int connectHelper(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!S_ISSOCK(st.st_mode) || path.size() >= sizeof address.sun_path) {
    errno = ENOTSOCK;
    return -1;
  }
  std::strcpy(address.sun_path, path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int runThroughHelper(int socket, const std::vector<std::string>& args) {
  UniqueFd connection(socket);
  Message request{MessageType::Run, {}, runArgumentsFor(args), 0};
  std::vector<UniqueFd> files;
  std::vector<int> descriptors;
  for (const RunArgument& a : request.arguments) {
    if (!a.isFile) continue;
    files.emplace_back(::open(a.text.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!files.back())
      return sayAndFail("openvpn.exe: ERROR: cannot open " + a.text + ": " + std::strerror(errno));
    descriptors.push_back(files.back().get());
  }
  // A refusal may already be waiting when the helper closed before taking the request.
  const int sendError = sendMessage(connection.get(), request, descriptors);
  files.clear();
  FrameReader reader;
  for (;;) {
    std::optional<ReceivedMessage> received = reader.next();
    while (!received) {
      // The client that reads our output may die without ending us (we run in a session of our
      // own): a pipe whose reader has gone reports an error, and the tunnel must end with it.
      pollfd fds[2] = {{connection.get(), POLLIN, 0}, {1, 0, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) return 1;
      if (fds[0].revents == 0) continue;
      const FrameReader::Status status = reader.readFrom(connection.get());
      if (status != FrameReader::Status::Progress && status != FrameReader::Status::WouldBlock) break;
      received = reader.next();
    }
    if (!received && sendError != 0)
      return sayAndFail("openvpn.exe: ERROR: the Velmora service did not take the request: " +
                        std::string(std::strerror(sendError)));
    if (!received) return sayAndFail("openvpn.exe: ERROR: the Velmora service closed the connection");
    const Message& m = received->message;
    switch (m.type) {
      case MessageType::Output:
        writeAll(1, m.body);
        break;
      case MessageType::Refused:
        return sayAndFail(m.body);
      case MessageType::Exited:
        return m.status;
      default:
        return sayAndFail("openvpn.exe: ERROR: unexpected message from the Velmora service");
    }
  }
}

int runDirectly(const std::vector<std::string>& args) {
  // bin/openvpn.exe beside us links to the system's openvpn, so that OpenVPN's process is named
  // openvpn.exe too; without it the system's openvpn runs under its own name.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  std::string program = (self.parent_path() / "bin" / "openvpn.exe").string();
  if (::access(program.c_str(), X_OK) != 0) program = "/usr/sbin/openvpn";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return sayAndFail("openvpn.exe: ERROR: cannot run " + program + ": " + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  const char* configured = std::getenv("VELMORA_HELPER_SOCKET");
  const std::string path = configured != nullptr && *configured != '\0' ? configured : kDefaultSocketPath;
  const std::vector<std::string> args = withOurOptions(argc, argv);
  const int socket = connectHelper(path);
  if (socket >= 0) return runThroughHelper(socket, args);
  if (errno == EACCES)
    return sayAndFail("openvpn.exe: ERROR: this account may not use the Velmora service (" + path +
                      ": permission denied). Add it to the group velmora (sudo usermod -aG velmora $USER) and log in again");
  if (::geteuid() == 0) return runDirectly(args);
  return sayAndFail("openvpn.exe: ERROR: the Velmora service is not running (no " + path +
                    "). Start it with: sudo systemctl enable --now velmora-helper.socket");
}
