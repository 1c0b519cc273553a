// On Windows the socket calls report the Windows Sockets numbers themselves: they pass unchanged,
// and a refused connection and a port in use show the very numbers the components report.
#include <gtest/gtest.h>
#include <winsock2.h>

#include "net/WinsockErrors.h"
#include "platform/Socket.h"

namespace velmora {
namespace {

TEST(WinsockErrors, WindowsNumbersPassUnchanged) {
  for (int n : {WSAECONNREFUSED, WSAECONNRESET, WSAEADDRINUSE, WSAEINTR, WSAEWOULDBLOCK, WSAETIMEDOUT, 12345})
    EXPECT_EQ(winsockErrorFromSystem(n), n);
  EXPECT_EQ(kWsaEconnrefused, WSAECONNREFUSED);
  EXPECT_EQ(kWsaEaddrinuse, WSAEADDRINUSE);
  EXPECT_EQ(kWsaEconnreset, WSAECONNRESET);
}

TEST(WinsockErrors, TheSystemReportsRefusedAndInUseWithTheirNumbers) {
  int error = 0;
  UniqueFd listener = sock::createTcp(error);
  ASSERT_TRUE(listener);
  ASSERT_EQ(sock::bindTo(listener.get(), {0x7f000001, 0}), 0);
  ASSERT_EQ(sock::listenOn(listener.get(), 4), 0);
  sock::Endpoint taken;
  ASSERT_EQ(sock::localName(listener.get(), taken), 0);

  // The listener's own option setting must not let a second socket take its port.
  UniqueFd second = sock::createTcp(error);
  EXPECT_EQ(sock::setReuseAddress(second.get(), true), 0);
  EXPECT_EQ(sock::bindTo(second.get(), taken), kWsaEaddrinuse);

  UniqueFd probe = sock::createTcp(error);
  ASSERT_EQ(sock::bindTo(probe.get(), {0x7f000001, 0}), 0);
  sock::Endpoint unused;
  sock::localName(probe.get(), unused);
  probe.reset();
  UniqueFd client = sock::createTcp(error);
  EXPECT_EQ(sock::connectTo(client.get(), unused), kWsaEconnrefused);
}

}  // namespace
}  // namespace velmora
