#pragma once
// The one table between this system's socket error numbers and the Windows Sockets numbers and
// texts that the network components report.

#include <string>

namespace velmora {

// The Windows Sockets error numbers the network components report.
enum WinsockError : int {
  kWsaEintr = 10004, kWsaEwouldblock = 10035,  // a call that was interrupted or would block
  kWsaEnotsock = 10038, kWsaEaddrinuse = 10048,  // the socket and its local address
  kWsaEconnaborted = 10053, kWsaEconnreset = 10054, kWsaEshutdown = 10058,  // the connection
  kWsaEtimedout = 10060, kWsaEconnrefused = 10061,
  kWsaHostNotFound = 11001, kWsaTryAgain = 11002, kWsaNoRecovery = 11003,  // name lookup
};

// The Windows Sockets number for a system error number; an unknown number is returned as it is.
int winsockErrorFromSystem(int systemError);
// The text for a Windows Sockets number; empty when the number has none.
std::string winsockErrorText(int winsockError);

}  // namespace velmora
