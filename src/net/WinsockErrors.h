#pragma once
// The one table between this system's socket error numbers and the Windows Sockets numbers and
// texts that the network components report.

#include <string>

namespace velmora {

inline constexpr int kWsaEintr = 10004;
inline constexpr int kWsaEwouldblock = 10035;
inline constexpr int kWsaEnotsock = 10038;
inline constexpr int kWsaEmfile = 10024;
inline constexpr int kWsaEaddrinuse = 10048;
inline constexpr int kWsaEnobufs = 10055;
inline constexpr int kWsaEconnaborted = 10053;
inline constexpr int kWsaEconnreset = 10054;
inline constexpr int kWsaEshutdown = 10058;
inline constexpr int kWsaEtimedout = 10060;
inline constexpr int kWsaEconnrefused = 10061;
inline constexpr int kWsaHostNotFound = 11001;
inline constexpr int kWsaTryAgain = 11002;
inline constexpr int kWsaNoRecovery = 11003;

// The Windows Sockets number for a system error number; an unknown number is returned as it is.
int winsockErrorFromSystem(int systemError);
// The text for a Windows Sockets number; empty when the number has none.
std::string winsockErrorText(int winsockError);

}  // namespace velmora
