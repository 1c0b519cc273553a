// The real Qt client as the bed's unprivileged user under a private Xvfb: a click on "Connect"
// reaches the bed's real OpenVPN service through velmora-helper and the lamp turns green; a
// second click disconnects and the tunnel is gone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BedNet.h"

extern char** environ;

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCaption = "Velmora -  Version 1.0.20";
constexpr int kConnectX = 94 + 85 / 2;  // the button, in client coordinates
constexpr int kConnectY = 304 + 26 / 2;
constexpr int kLampX = 84, kLampY = 334, kLampSize = 15;

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// A child with extra environment, its output in a file; killed and reaped when it goes.
class Spawned {
 public:
  Spawned(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& output,
          int passAs9 = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (passAs9 >= 0) posix_spawn_file_actions_adddup2(&actions, passAs9, 9);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Spawned() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

class WindowAsUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string reason = notInBedReason(); !reason.empty()) GTEST_SKIP() << reason;
    if (std::string(VELMORA_EXE).empty()) GTEST_SKIP() << "the Qt client is not built (VELMORA_GUI=OFF)";
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
      if (commandOutput(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " is not installed";
    char pattern[] = "/tmp/velmora-e2e-window-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    app_ = dir_ + "/app";
    fs::create_directories(app_);
    fs::copy_file(VELMORA_EXE, app_ + "/velmora");
    // The bed's AppProfile beside the test executable (our current directory), links kept.
    ASSERT_EQ(std::system(("cp -a AppProfile '" + app_ + "/'").c_str()), 0);
    std::ofstream(app_ + "/AppProfile/account.dat", std::ios::binary) << "demo\r\nvelmora\r\n";
    std::ofstream(app_ + "/config.ini", std::ios::binary)
        << "[Configurations]\r\nUsername=demo\r\nServer Location=0\r\nProtocol1=1\r\nProtocol2=0\r\n";
    fs::create_directories(dir_ + "/run");
    fs::permissions(dir_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    xvfb_ = std::make_unique<Spawned>(
        std::vector<std::string>{"Xvfb", "-displayfd", "9", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, dir_ + "/xvfb.log", fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char ch;
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << fileText(dir_ + "/xvfb.log");
    display_ = ":" + number;
  }
  void TearDown() override {
    client_.reset();
    xvfb_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string x(const std::string& command) { return commandOutput("DISPLAY=" + display_ + " " + command); }

  bool lampIs(int r, int g, int b) {
    const std::string shot = dir_ + "/shot.png";
    x("import -window " + window_ + " " + shot);
    const std::string raw = commandOutput("convert " + shot + " -crop " + std::to_string(kLampSize - 6) + "x" +
                                          std::to_string(kLampSize - 6) + "+" + std::to_string(kLampX + 3) + "+" +
                                          std::to_string(kLampY + 3) + " +repage -depth 8 rgb:-");
    if (raw.size() != static_cast<std::size_t>((kLampSize - 6) * (kLampSize - 6) * 3)) return false;
    for (std::size_t i = 0; i < raw.size(); i += 3)
      if (static_cast<unsigned char>(raw[i]) != r || static_cast<unsigned char>(raw[i + 1]) != g ||
          static_cast<unsigned char>(raw[i + 2]) != b)
        return false;
    return true;
  }

  bool waitForLamp(int r, int g, int b, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (lampIs(r, g, b)) return true;
      std::this_thread::sleep_for(250ms);
    }
    return false;
  }

  void clickConnectButton() {
    x("xdotool mousemove --window " + window_ + " " + std::to_string(kConnectX) + " " + std::to_string(kConnectY) +
      " click 1");
  }

  std::string dir_, app_, display_, window_;
  std::unique_ptr<Spawned> xvfb_, client_;
};

TEST_F(WindowAsUserTest, ConnectThroughTheHelperTurnsTheLampGreenAndDisconnectEndsTheTunnel) {
  const std::string resolvBefore = fileText("/etc/resolv.conf");
  const std::string routesBefore = routes();
  const std::string log = dir_ + "/velmora.log";
  // The client reads config.ini from its working directory: its app directory.
  const fs::path here = fs::current_path();
  fs::current_path(app_);
  client_ = std::make_unique<Spawned>(
      std::vector<std::string>{app_ + "/velmora"},
      std::vector<std::string>{"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + dir_ + "/run",
                               "VELMORA_AUTOCLOSE_BOXES=1"},
      log);
  fs::current_path(here);
  ASSERT_GT(client_->pid(), 0);
  const std::string found = x("timeout 15 xdotool search --sync --onlyvisible --name '^" + std::string(kCaption) + "$'");
  ASSERT_FALSE(found.empty()) << "no window: " << fileText(log);
  window_ = found.substr(0, found.find('\n'));
  ASSERT_TRUE(waitForLamp(0, 0, 255, 30s)) << "the window was not painted with its blue lamp";

  clickConnectButton();
  ASSERT_TRUE(waitForLamp(0, 128, 0, 60s)) << "the lamp did not turn green; client log:\n" << fileText(log);
  EXPECT_EQ(uidOf(client_->pid()), static_cast<int>(::getuid()));
  const std::vector<int> openvpn = helperOpenVpnPids();
  ASSERT_EQ(openvpn.size(), 1u);
  EXPECT_EQ(uidOf(openvpn[0]), 0);
  const std::vector<int> exes = livePidsNamed("openvpn.exe");
  ASSERT_EQ(exes.size(), 1u);
  EXPECT_EQ(uidOf(exes[0]), static_cast<int>(::getuid()));
  EXPECT_TRUE(getThroughTunnel().ok);
  EXPECT_EQ(resolve(kTunnelOnlyName), kWebAddress);

  clickConnectButton();  // Disconnect
  EXPECT_TRUE(waitForLamp(255, 0, 0, 10s)) << "the lamp did not turn red";
  bool gone = false;
  for (auto end = std::chrono::steady_clock::now() + 3s; !gone && std::chrono::steady_clock::now() < end;) {
    gone = helperOpenVpnPids().empty() && livePidsNamed("openvpn.exe").empty() && tunDevices().empty() &&
           routes() == routesBefore && fileText("/etc/resolv.conf") == resolvBefore;
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << "the tunnel outlived Disconnect by 3 s";
}

}  // namespace
}  // namespace velmora::test
