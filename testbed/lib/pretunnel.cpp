// The Linux pre-tunnel program, installed as openvpnserv2.exe: runs a real local proxy from the
// system's packages in the foreground and speaks the pre-tunnel's console protocol for it.
//
// Its configuration lies next to it, in openvpnserv2.conf:
//   listen ADDRESS PORT        where the proxy must accept connections
//   run PROGRAM ARG...         the proxy, run in the foreground; %DIR% stands for this directory
//
// It prints a line with "Xray 1.5.4 started" only once ADDRESS:PORT accepts connections, and a
// line with "error" when the proxy cannot start or stops. The proxy runs as a child with argv[0]
// "openvpnserv2.exe" and dies with this process (PR_SET_PDEATHSIG), so terminating every process
// named openvpnserv2.exe, even by SIGKILL, leaves no proxy behind. The proxy's own chatter goes to
// openvpnserv2.log in the same directory, so that none of its words is taken for a status line.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kProbeInterval = std::chrono::milliseconds(20);

volatile sig_atomic_t gChild = 0;
volatile sig_atomic_t gStopSignal = 0;

void onStopSignal(int sig) {
  gStopSignal = sig;
  if (gChild > 0) {
    kill(gChild, SIGTERM);
  }
}

void say(const std::string& level, const std::string& text) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", std::localtime(&now));
  const std::string line = std::string(stamp) + " [" + level + "] " + text + "\n";
  // The client reads this through a pipe, so every line is written at once, unbuffered.
  ssize_t ignored = write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

[[noreturn]] void fail(const std::string& text) {
  say("Error", "error: " + text);
  std::exit(1);
}

std::string ownDirectory() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) {
    fail("cannot find own directory: " + std::string(std::strerror(errno)));
  }
  std::string path(buf.data(), static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

struct Config {
  std::string address;
  int port = 0;
  std::vector<std::string> argv;
};

Config readConfig(const std::string& dir) {
  const std::string file = dir + "/openvpnserv2.conf";
  std::ifstream in(file);
  if (!in) {
    fail("cannot read configuration " + file);
  }
  Config cfg;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key) || key[0] == '#') {
      continue;
    }
    if (key == "listen") {
      words >> cfg.address >> cfg.port;
    } else if (key == "run") {
      for (std::string w; words >> w;) {
        for (size_t at; (at = w.find("%DIR%")) != std::string::npos;) {
          w.replace(at, 5, dir);
        }
        cfg.argv.push_back(w);
      }
    }
  }
  if (cfg.address.empty() || cfg.port <= 0 || cfg.port > 65535 || cfg.argv.empty()) {
    fail("configuration " + file + " needs a 'listen ADDRESS PORT' and a 'run PROGRAM' line");
  }
  return cfg;
}

bool accepts(const Config& cfg) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(cfg.port));
  if (inet_pton(AF_INET, cfg.address.c_str(), &sa.sin_addr) != 1) {
    fail("bad listen address " + cfg.address);
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

std::string describe(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

pid_t startProxy(const Config& cfg, const std::string& logFile) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    fail("fork: " + std::string(std::strerror(errno)));
  }
  if (pid > 0) {
    return pid;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) {
    _exit(127);  // The launcher died before the death signal was armed.
  }
  int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  std::vector<char*> args;
  args.push_back(const_cast<char*>("openvpnserv2.exe"));
  for (size_t i = 1; i < cfg.argv.size(); ++i) {
    args.push_back(const_cast<char*>(cfg.argv[i].c_str()));
  }
  args.push_back(nullptr);
  execv(cfg.argv[0].c_str(), args.data());
  dprintf(STDERR_FILENO, "exec %s: %s\n", cfg.argv[0].c_str(), std::strerror(errno));
  _exit(127);
}

}  // namespace

int main() {
  const std::string dir = ownDirectory();
  const Config cfg = readConfig(dir);
  const std::string where = cfg.address + ":" + std::to_string(cfg.port);

  say("Info", "Xray 1.5.4 (Velmora pre-tunnel, " + cfg.argv[0] + ") on " + where);
  if (accepts(cfg)) {
    fail("cannot listen on " + where + ": address already in use");
  }

  struct sigaction sa{};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);

  const pid_t child = startProxy(cfg, dir + "/openvpnserv2.log");
  gChild = child;

  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  int status = 0;
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) {
      fail("proxy " + cfg.argv[0] + " ended before it accepted connections (" + describe(status) +
           "), see " + dir + "/openvpnserv2.log");
    }
    if (accepts(cfg)) {
      break;
    }
    if (gStopSignal != 0 || std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      fail("proxy did not accept connections on " + where + " in time");
    }
    std::this_thread::sleep_for(kProbeInterval);
  }
  say("Warning", "core: Xray 1.5.4 started");

  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (gStopSignal != 0) {
    return 0;
  }
  fail("proxy " + cfg.argv[0] + " stopped unexpectedly (" + describe(status) + ")");
}
