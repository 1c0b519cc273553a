/*
 * Carries out shell requests on Linux by turning each into an argument vector and either starting
 * it detached or, for the kill switch's address commands, running it on a background thread that
 * logs how it went. execute translates the request, asking currentAddressManager only for cmd.exe
 * requests; spawnDetached forks twice so the program lands in a new session with its standard
 * streams on /dev/null, and a report pipe carries back which step failed, if any.
 * runAddressCommand first tries velmora-helper over a Unix socket for an unprivileged dhclient and
 * otherwise runs the command itself.
 */
#include "platform/posix/ShellPosix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

#include "base/Ascii.h"
#include "platform/HelperSocket.h"
#include "platform/Paths.h"
#include "platform/ProcessSpawn.h"
#include "platform/RunCommand.h"
#include "platform/UniqueFd.h"

namespace velmora {

namespace {

// Only blanks and tabs are trimmed, so a parameter text ending in a newline does not match the
// ipconfig forms.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An empty path comes back empty; a base ending in "/" gets no second one, e.g. "a.exe" against
// "/home/u/" gives "/home/u/a.exe".
std::string absoluteAgainst(const std::string& path, const std::string& base) {
  if (path.empty() || path.front() == '/') return path;
  return base.ends_with('/') ? base + path : base + "/" + path;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Directories come from PATH in order, then the three system ones; empty entries from "::" or a
// leading colon are skipped rather than read as the current directory, and the first executable
// regular file wins.
std::string resolveProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string search;
  if (const char* path = std::getenv("PATH")) search = path;
  // Address tools live in the system directories, which an ordinary user's PATH often lacks.
  search += ":/usr/local/sbin:/usr/sbin:/sbin";
  std::string_view rest = search;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return {};
}

// The calls the detached child makes; it reports the failing one by its index here.
constexpr const char* kChildCalls[] = {"fork", "open", "dup2", "chdir", "execv"};
// The enumerators index kChildCalls, so both must keep the same order.
enum ChildCall { kFork, kOpen, kDup2, kChdir, kExecv };

struct ChildReport {
  int code = 0;
  int call = 0;
};

// errno is taken first, before write can change it; the fixed-size report lets the parent tell a
// full report from end of file.
[[noreturn]] void reportAndExit(int fd, ChildCall call) {
  const ChildReport report{errno, call};
  [[maybe_unused]] const ssize_t n = ::write(fd, &report, sizeof report);
  ::_exit(127);
}

}  // namespace

std::vector<std::string> splitShellParameters(std::string_view parameters) {
  // The parameters reach the program as the Windows runtime would split them.
  return splitWindowsArguments(parameters);
}

ShellCommand translateShellRequest(const ShellRequest& request, const std::string& currentDirectory,
                                   AddressManager manager) {
  const bool networkManager = manager == AddressManager::NetworkManager;
  // The two ipconfig forms must match whole and ignoring case after trimming, e.g. "/c
  // IPCONFIG/RENEW"; any other cmd.exe request gives an empty argv and runs nothing.
  if (equalsIgnoringAsciiCase(request.file, "cmd.exe")) {
    const std::string_view parameters = trimmed(request.parameters);
    if (equalsIgnoringAsciiCase(parameters, "/C ipconfig/release"))
      return {networkManager ? std::vector<std::string>{"nmcli", "networking", "off"}
                             : std::vector<std::string>{"dhclient", "-r"},
              ""};
    if (equalsIgnoringAsciiCase(parameters, "/C ipconfig/renew"))
      return {networkManager ? std::vector<std::string>{"nmcli", "networking", "on"}
                             : std::vector<std::string>{"dhclient"},
              ""};
    // There is no command interpreter to hand anything else to.
    return {};
  }
  // The whole address goes to xdg-open as one argument; the request's parameters are not used.
  if (startsWithIgnoringAsciiCase(request.file, "http://") || startsWithIgnoringAsciiCase(request.file, "https://"))
    return {{"xdg-open", request.file}, ""};
  if (request.file.empty()) return {};

  ShellCommand command;
  // The program and every argument go through nativePath, but only the program and the working
  // directory are made absolute; arguments stay as given.
  command.argv.push_back(absoluteAgainst(nativePath(request.file), currentDirectory));
  for (const std::string& arg : splitShellParameters(request.parameters)) command.argv.push_back(nativePath(arg));
  if (!request.directory.empty()) command.workingDirectory = absoluteAgainst(nativePath(request.directory), currentDirectory);
  return command;
}

AddressManager currentAddressManager() {
  std::error_code ec;
  // An unreadable /proc leaves the loop empty through ec and falls back to dhclient; only
  // all-digit entries are looked at, and the first line of comm must equal "NetworkManager"
  // exactly.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::ifstream comm(entry.path() / "comm");
    std::string line;
    if (comm && std::getline(comm, line) && line == "NetworkManager") return AddressManager::NetworkManager;
  }
  return AddressManager::Dhclient;
}

SysError spawnDetached(const ShellCommand& command) {
  if (command.argv.empty()) return sysError("execv", EINVAL);
  const std::string program = resolveProgram(command.argv.front());
  if (program.empty()) return sysError("execv", ENOENT);

  // Everything the children need is prepared here: after fork only async-signal-safe calls run.
  std::vector<char*> argv;
  argv.reserve(command.argv.size() + 1);
  for (const std::string& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const char* workingDirectory = command.workingDirectory.empty() ? nullptr : command.workingDirectory.c_str();

  SysError error;
  Pipe report = makePipe(error);
  if (error) return error;
  // The first child starts a new session, forks again and exits at once; the parent's waitpid
  // reaps it, so the grandchild that runs the program is no child of the client and leaves no
  // zombie.
  const pid_t child = ::fork();
  if (child < 0) return lastSysError("fork");
  if (child == 0) {
    // Closing this copy of the read end leaves only the parent's, so the parent's read sees end of
    // file once every write end is gone.
    report.readEnd.reset();
    const int reportFd = report.writeEnd.get();
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) reportAndExit(reportFd, kFork);
    if (grandchild > 0) ::_exit(0);
    // The program must not inherit the client's blocked or ignored signals, nor its descriptors.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull < 0) reportAndExit(reportFd, kOpen);
    // Descriptors 0 to 2 all point at /dev/null; devNull itself is closed only when it is not one
    // of them.
    for (int fd = 0; fd <= 2; ++fd)
      if (::dup2(devNull, fd) < 0) reportAndExit(reportFd, kDup2);
    if (devNull > 2) ::close(devNull);
    if (workingDirectory != nullptr && ::chdir(workingDirectory) != 0) reportAndExit(reportFd, kChdir);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv fails: close_range above made every descriptor from 3 up, the
    // report's write end included, close-on-exec, so a successful exec closes it with nothing
    // written.
    reportAndExit(reportFd, kExecv);
  }
  report.writeEnd.reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The report's write end closes when the program has been started or has failed to start.
  ChildReport got;
  ssize_t n;
  while ((n = ::read(report.readEnd.get(), &got, sizeof got)) < 0 && errno == EINTR) {
  }
  // Zero bytes means the write end closed with no report, so the program started; a short or
  // out-of-range report also counts as success, and the index is checked before it picks a name.
  if (n != static_cast<ssize_t>(sizeof got) || got.call < 0 || got.call > kExecv) return {};
  return sysError(kChildCalls[got.call], got.code);
}

namespace {

// Asks velmora-helper to run the address command; false when there is no helper to ask.
bool askHelper(const std::string& socketPath, const std::string& what, std::string& text) {
  struct stat st {};
  // False only when there is no socket file or its path does not fit sun_path with its terminating
  // zero; once a socket is there, every outcome, a failed connect included, is written into text
  // and counts as asked.
  if (::stat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, socketPath.c_str());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    text = "velmora-helper at " + socketPath + " cannot be reached: " + std::strerror(errno) + "\n";
    return true;
  }
  const int sendError = helper::sendMessage(fd.get(), helper::Message{helper::MessageType::AddressCommand, what, {}, 0});
  helper::FrameReader reader;
  std::optional<helper::ReceivedMessage> reply = helper::receiveMessage(fd.get(), reader);
  // The send error is mentioned only when no reply came; a reply's body is used as is, with a
  // final newline made sure.
  if (!reply)
    text = "velmora-helper gave no answer" + (sendError ? std::string(": ") + std::strerror(sendError) : std::string()) + "\n";
  else
    text = reply->message.body + (reply->message.body.ends_with('\n') ? "" : "\n");
  return true;
}

void appendToLog(const std::string& path, const std::string& text) {
  std::error_code ec;
  // The log keeps its last few hundred entries' worth; older ones go.
  if (std::filesystem::file_size(path, ec) > 256 * 1024) std::filesystem::rename(path, path + ".old", ec);
  std::ofstream out(path, std::ios::app);
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  out << stamp << " " << text;
}

}  // namespace

void runAddressCommand(const ShellCommand& command, bool release, const std::string& logPath,
                       const std::string& helperSocket) {
  // Everything is captured by value, since the detached thread outlives the caller's arguments.
  std::thread([command, release, logPath, helperSocket] {
    const std::string what = release ? "release" : "renew";
    std::string text;
    // Needs a non-empty argv; the helper is asked only by a non-root user with the dhclient form,
    // and when askHelper returns false the command runs here with a 60-second limit.
    if (::geteuid() != 0 && command.argv.front() == "dhclient" && askHelper(helperSocket, what, text)) {
      appendToLog(logPath, "kill switch " + what + " through velmora-helper: " + text);
      return;
    }
    const CommandResult result = runCommand(command.argv, "", std::chrono::seconds(60));
    appendToLog(logPath, "kill switch " + what + ": " + describe(command.argv, result));
  }).detach();
}

void PosixShell::execute(const ShellRequest& request) {
  // Only cmd.exe requests scan /proc for NetworkManager; for the rest the manager passed in is not
  // used.
  const bool needsManager = equalsIgnoringAsciiCase(request.file, "cmd.exe");
  const ShellCommand command = translateShellRequest(
      request, currentDirectory(), needsManager ? currentAddressManager() : AddressManager::Dhclient);
  if (command.argv.empty()) return;
  if (needsManager) {
    const char* socket = std::getenv("VELMORA_HELPER_SOCKET");
    const bool release = equalsIgnoringAsciiCase(trimmed(request.parameters), "/C ipconfig/release");
    runAddressCommand(command, release, currentDirectory() + "/" + kAddressCommandLog,
                      socket != nullptr && *socket != '\0' ? socket : helper::kDefaultSocketPath);
    return;
  }
  // The error from spawnDetached is dropped; execute reports nothing back.
  spawnDetached(command);
}

std::unique_ptr<Shell> makePlatformShell() { return std::make_unique<PosixShell>(); }

}  // namespace velmora
