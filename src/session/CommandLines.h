#pragma once
// The command lines handed to the process runners: OpenVPN over UDP, over TCP, and through the
// HTTP or SOCKS pre-tunnel, and the two pre-tunnel programs. Each is one text, built from the
// form's state at the moment of the call and handed over unquoted. UI thread only.

#include <string>

namespace velmora {

class TForm1;

std::string udpCommandLine(const TForm1& form);
std::string tcpCommandLine(const TForm1& form);
std::string httpProxiedCommandLine(const TForm1& form);
std::string socksProxiedCommandLine(const TForm1& form);

// The executable's directory + the pre-tunnel's directory (stored encoded, decoded now) +
// "\openvpnserv2.exe". The overloads take the executable's directory, with its separator.
std::string httpPreTunnelCommandLine();
std::string socksPreTunnelCommandLine();
std::string httpPreTunnelCommandLine(const std::string& executableDir);
std::string socksPreTunnelCommandLine(const std::string& executableDir);

}  // namespace velmora
