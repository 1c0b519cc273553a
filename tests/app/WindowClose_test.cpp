/*
 * Checks what closing the main form does. It renews the network addresses only for one exact
 * status text, frees the policy lists, stops the relay so its port refuses connections, and ends
 * the driven programs by file name. The fixture builds one form from TestServices and counts its
 * onClosed calls, while the table test makes a fresh form per case. Two loopback helpers find a
 * free port and try a connection.
 */
#include "app/WindowClose.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AddressCommands.h"
#include "support/ChildProcess.h"
#include "support/FormHarness.h"
#include "support/ProcessCensus.h"

namespace velmora {
namespace {

using test::ChildProcess;

// Closing ends the driven programs by name, machine-wide: the app tests never run beside the
// scenarios (their shared resource lock) and are run in a PID namespace of their own by hand.
class WindowCloseTest : public ::testing::Test, protected test::TestServices {
 protected:
  // Counting onClosed shows the close notification came exactly once.
  WindowCloseTest() { form->onClosed = [this] { ++closedCount; }; }
  std::unique_ptr<TForm1> form = makeForm();
  int closedCount = 0;
};

TEST_F(WindowCloseTest, RenewsTheAddressesOnlyWhenTheStatusSaysNoInternetConnection) {
  struct Case {
    const char* status;
    bool renews;
  };
  // Only the exact text renews: other letter case, a trailing blank, similar statuses and the
  // empty string give no request.
  const Case cases[] = {
      {"No internet connection", true}, {"Not Connected", false},          {"Connected", false},
      {"Idle", false},                  {"Connecting", false},             {"Reconnecting", false},
      {"no internet connection", false}, {"No internet connection ", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    shell.requests.clear();
    auto f = makeForm();
    f->setStatus(c.status, clRed);
    f->Close();
    f->Close();  // the close event runs once only
    if (c.renews) {
      ASSERT_EQ(shell.requests.size(), 1U);
      EXPECT_EQ(shell.requests[0], renewCommand());
      // The parameters are checked as well as the request, which pins the command line that runs.
      EXPECT_EQ(shell.requests[0].parameters, "/C ipconfig/renew");
    } else {
      EXPECT_TRUE(shell.requests.empty());
    }
  }
}

// Close must free the three lists and deactivate the relay with no bindings left, while the
// session flag, status text, colour and log stay; no box may appear.
TEST_F(WindowCloseTest, FreesThePolicyListsAndLeavesTheSessionStateAlone) {
  form->vpn_active = true;
  form->setStatus("Connected", clGreen);
  form->log.Lines().Add("Initialization Sequence Completed");
  form->Close();
  EXPECT_TRUE(form->closed());
  EXPECT_EQ(closedCount, 1);
  EXPECT_FALSE(form->window_titles);
  EXPECT_FALSE(form->policy_words_strict);
  EXPECT_FALSE(form->policy_words_basic);
  EXPECT_TRUE(form->vpn_active);
  EXPECT_EQ(form->status.Caption(), "Connected");
  EXPECT_EQ(form->shape1.BrushColor(), clGreen);
  EXPECT_FALSE(form->Proxy.Active());
  EXPECT_EQ(form->Proxy.Bindings().Count(), 0U);
  EXPECT_TRUE(dialogs.boxes.empty());
}

// Ending programs by name reaches every process of that name, so this runs only where the test
// has a PID namespace of its own.
TEST_F(WindowCloseTest, DrivenProgramsAreGoneAfterTheClose) {
  if (std::getenv("VELMORA_OWN_PID_NAMESPACE") == nullptr)
    GTEST_SKIP() << "needs a PID namespace of its own (run through scripts/with-xvfb.sh --own-pid-namespace as root)";

  // Each driven program is a symlink to sleep under a name the close looks for, so matching goes
  // by file name; sleep 60 keeps it alive well past the close.
  test::TempDir dir;
  const std::filesystem::path driver = std::filesystem::path(dir.path()) / "AppProfile" / "driver";
  std::filesystem::create_directories(driver / "win86" / "autoinstall1" / "Openvpn2.5");
  const auto program = [](const std::filesystem::path& link) {
    std::filesystem::create_symlink("/bin/sleep", link);
    return link.string();
  };
  const std::vector<std::string> seconds{"60"};
  std::vector<std::unique_ptr<ChildProcess>> driven;
  driven.push_back(std::make_unique<ChildProcess>(program(driver.parent_path() / "openvpn.exe"), seconds));
  driven.push_back(std::make_unique<ChildProcess>(program(driver / "tapinstall.exe"), seconds));
  driven.push_back(std::make_unique<ChildProcess>(
      program(driver / "win86" / "autoinstall1" / "Openvpn2.5" / "openvpnserv2.exe"), seconds));
  // openvpn.exe sits one directory higher than the others, and OpenVPN.EXE differs only in letter
  // case, so the close is expected to end them regardless of folder or case.
  driven.push_back(std::make_unique<ChildProcess>(program(driver / "OpenVPN.EXE"), seconds));
  std::vector<std::unique_ptr<ChildProcess>> others;
  // A name without .exe and one with a prefix must keep running, so the match is on the whole
  // name, not a substring.
  others.push_back(std::make_unique<ChildProcess>(program(driver / "openvpn"), seconds));
  others.push_back(std::make_unique<ChildProcess>(program(driver / "myopenvpn.exe"), seconds));

  form->setStatus("Connected", clGreen);
  form->Close();

  for (auto& p : driven) EXPECT_TRUE(p->waitForExit(std::chrono::seconds(5))) << "pid " << p->pid();
  for (auto& p : others) EXPECT_FALSE(p->waitForExit(std::chrono::milliseconds(100))) << "pid " << p->pid();
}

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  close(fd);
  return ntohs(addr.sin_port);
}

int connectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int error = rc == 0 ? 0 : errno;
  close(fd);
  return error;
}

// A first connection must succeed, so the ECONNREFUSED after the close shows that the close shut
// the listener rather than it never being open.
TEST_F(WindowCloseTest, TheRelayPortRefusesConnectionsAfterTheClose) {
  const int port = freeLoopbackPort();
  ASSERT_GT(port, 0);
  TIdSocketHandle& binding = form->Proxy.Bindings().Add();
  binding.setIP("127.0.0.1");
  binding.setPort(port);
  form->Proxy.setMappedHost("127.0.0.1");
  // The mapped side only needs a port number; the test connects to the bound port alone and never
  // sends data through.
  form->Proxy.setMappedPort(freeLoopbackPort());
  form->Proxy.setActive(true);
  ASSERT_EQ(connectLoopback(port), 0);

  form->Close();

  EXPECT_FALSE(form->Proxy.Active());
  EXPECT_EQ(connectLoopback(port), ECONNREFUSED);
}

}  // namespace
}  // namespace velmora
