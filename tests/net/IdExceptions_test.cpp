/*
 * Checks three things: the what() text of socket errors as "Socket Error # N", CRLF, then the
 * message; the base classes and fixed messages of the exception types; and the shared TIdStack,
 * which exists while a TIdComponent does and turns host texts into dotted addresses. Every message
 * is compared byte for byte, so any change to wording, case, spacing or line ends fails here.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "net/IdExceptions.h"
#include "net/TIdStack.h"
#include "net/WinsockErrors.h"

namespace velmora {
namespace {

// Trailing characters count: the space after "block." is part of the expected text, and 12345,
// which has no known message, keeps only the number line and its CRLF.
TEST(WinsockErrors, SocketErrorMessageCarriesNumberAndExactText) {
  struct Case {
    int number;
    const char* message;
  };
  const Case cases[] = {
      {10061, "Socket Error # 10061\r\nConnection refused."},
      {10035, "Socket Error # 10035\r\nOperation would block. "},
      {10066, "Socket Error # 10066\r\nDirectory not empty"},
      {11001, "Socket Error # 11001\r\nHost not found."},
      {10048, "Socket Error # 10048\r\nAddress already in use."},
      {10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
      {12345, "Socket Error # 12345\r\n"},
  };
  for (const auto& c : cases) {
    // Tags any failure with the error number so the failing case of the seven can be told apart.
    SCOPED_TRACE(c.number);
    EIdSocketError e(c.number);
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(e.LastError(), c.number);
  }
}

TEST(IdExceptions, ClassTreeAndFixedMessages) {
  // These checks run at compile time, so a changed base class breaks the build, not the test run.
  static_assert(std::is_base_of_v<std::runtime_error, EIdException>);
  static_assert(std::is_base_of_v<EIdSilentException, EIdConnClosedGracefully>);
  static_assert(std::is_base_of_v<EIdException, EIdSilentException>);
  static_assert(std::is_base_of_v<EIdSocketHandleError, EIdCouldNotBindSocket>);
  static_assert(std::is_base_of_v<EIdSocketHandleError, EIdCanNotBindPortInRange>);
  static_assert(std::is_base_of_v<EIdTCPConnectionError, EIdNotConnected>);
  static_assert(std::is_base_of_v<EIdStackError, EIdStackSetSizeExceeded>);
  static_assert(std::is_base_of_v<EIdStackError, EIdStackInitializationFailed>);
  static_assert(std::is_base_of_v<EIdThreadException, EIdThreadTerminateAndWaitFor>);
  static_assert(std::is_base_of_v<EIdThreadMgrError, EIdThreadClassNotSpecified>);
  static_assert(std::is_base_of_v<EIdTCPServerError, EIdNoExecuteSpecified>);
  static_assert(std::is_base_of_v<EIdTCPServerError, EIdTerminateThreadTimeout>);
  static_assert(std::is_base_of_v<EIdException, EIdSocketError>);
  static_assert(std::is_base_of_v<EIdException, EIdWS2StubError>);

  EXPECT_STREQ(EIdConnClosedGracefully().what(), "Connection Closed Gracefully.");
  EXPECT_STREQ(EIdCouldNotBindSocket().what(), "Could not bind socket. Address and port are already in use.");
  EXPECT_STREQ(EIdNotConnected().what(), "Not Connected");
  EXPECT_STREQ(EIdTerminateThreadTimeout().what(), "Terminate Thread Timeout");
  EXPECT_STREQ(EIdNoExecuteSpecified().what(), "No execute handler found.");
  EXPECT_STREQ(EIdThreadClassNotSpecified().what(), "Thread Class Not Specified.");
  EXPECT_STREQ(EIdThreadTerminateAndWaitFor().what(), "Cannot call TerminateAndWaitFor on FreeAndTerminate threads");
  EXPECT_STREQ(EIdStackSetSizeExceeded().what(), "Set Size Exceeded.");
  EXPECT_STREQ(EIdStackInitializationFailed().what(), "Winsock Initialization Error.");
  // Both bounds appear in the text in the order passed; the invalid range passes 30 before 20 and
  // keeps that order.
  EXPECT_STREQ(EIdCanNotBindPortInRange(10, 20).what(), "Can not bind in port range (10 - 20)");
  EXPECT_STREQ(EIdInvalidPortRange(30, 20).what(), "Invalid Port Range (30 - 20)");
}

TEST(TIdStack, ExistsWhileAComponentDoes) {
  // Counts relative to the start, since other tests in the process may still hold components.
  const int before = TIdComponent::InstanceCount();
  {
    TIdComponent a;
    EXPECT_NE(TIdStack::Instance(), nullptr);
    EXPECT_EQ(TIdComponent::InstanceCount(), before + 1);
  }
  EXPECT_EQ(TIdComponent::InstanceCount(), before);
  // Only when no component existed beforehand can the stack be required to be gone; otherwise
  // another holder keeps it alive.
  if (before == 0) {
    EXPECT_EQ(TIdStack::Instance(), nullptr);
  }
}

TEST(TIdStack, ResolvesHostTexts) {
  // Holds a component so that the instance dereferenced next stays alive for the whole test.
  TIdComponent keepStack;
  TIdStack& stack = *TIdStack::Instance();
  struct Case {
    const char* host;
    const char* ip;
  };
  // The name matches in any case; dotted quads come back unchanged, including the all-zero and
  // all-ones addresses.
  const Case cases[] = {{"LOCALHOST", "127.0.0.1"}, {"LocalHost", "127.0.0.1"}, {"localhost", "127.0.0.1"},
                        {"198.18.30.40", "198.18.30.40"}, {"0.0.0.0", "0.0.0.0"}, {"255.255.255.255", "255.255.255.255"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(stack.ResolveHost(c.host), c.ip);
  }
  // An octet over 255, a fifth part and an unresolvable name must all throw EIdSocketError 11001;
  // returning normally is reported as a failure.
  for (const char* bad : {"256.1.1.1", "1.2.3.4.5", "no-such-host.invalid"}) {
    SCOPED_TRACE(bad);
    try {
      stack.ResolveHost(bad);
      ADD_FAILURE() << "resolved";
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.LastError(), 11001);
      EXPECT_STREQ(e.what(), "Socket Error # 11001\r\nHost not found.");
    }
  }
}

}  // namespace
}  // namespace velmora
