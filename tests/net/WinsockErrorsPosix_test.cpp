// The system's errno values as the Windows Sockets numbers the components report.
#include <gtest/gtest.h>

#include <cerrno>

#include "net/WinsockErrors.h"

namespace velmora {
namespace {

TEST(WinsockErrors, SystemNumbersMapOntoWindowsSocketsNumbers) {
  struct Case {
    int sys;
    int wsa;
  };
  // Some pairs share a number, EBADF and ENOTSOCK on 10038 and EPIPE and ESHUTDOWN on 10058, so
  // the mapping cannot be reversed.
  const Case cases[] = {{ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {EADDRINUSE, 10048}, {EINTR, 10004},
                        {ENOTSOCK, 10038},     {EBADF, 10038},      {ESHUTDOWN, 10058},  {EPIPE, 10058},
                        {ECONNABORTED, 10053}, {ETIMEDOUT, 10060},  {EHOSTUNREACH, 10065}, {ENETUNREACH, 10051},
                        {EAGAIN, 10035},       {EADDRNOTAVAIL, 10049}, {EMFILE, 10024}};
  for (const auto& c : cases) {
    // Tracing the errno value names the failing case.
    SCOPED_TRACE(c.sys);
    EXPECT_EQ(winsockErrorFromSystem(c.sys), c.wsa);
  }
}

}  // namespace
}  // namespace velmora
