/*
 * Builds the command lines by joining constant option fragments with the form's host and port
 * texts, read at the moment of the call. The UDP and TCP lines differ in head, port and tail, and
 * share the direct option fragments. Both proxied lines use proxiedHead and append the proxy's
 * host, port and retry options. The pre-tunnel lines are a directory plus a decoded directory plus
 * the program name.
 */
#include "session/CommandLines.h"

#include "base/Base64.h"
#include "app/TForm1.h"
#include "platform/Paths.h"

namespace velmora {

namespace {

constexpr const char* kOpenVpn = "AppProfile\\openvpn.exe";
// This single space separates each host from its port; values are never quoted, so a text
// containing spaces reaches the child as more than one argument.
constexpr const char* kSP = " ";
// The heads of the UDP and the TCP line.
constexpr const char* kU1 = " --client --dev tun --proto udp --remote ";
constexpr const char* kU2 = " --auth-user-pass AppProfile\\account.dat --auth-nocache --explicit-exit-notify 2";
constexpr const char* kT1 = " --client --dev tun --proto tcp --remote ";
constexpr const char* kT2 = " --auth-user-pass AppProfile\\account.dat --auth-nocache";
// The options of the direct lines.
constexpr const char* kD3 =
    " --nobind --mute-replay-warnings --reneg-sec 0 --sndbuf 100000 --rcvbuf 100000 --route-method exe "
    "--route-delay 2 ";
constexpr const char* kD4 =
    " --tun-mtu 1500 --tun-mtu-extra 32 --mssfix 0 --keepalive 10 30 --cipher AES-256-CBC --auth SHA256 "
    "--verb 3 --remote-cert-tls server --mute 3 --comp-lzo --key-direction 1";
constexpr const char* kC5 =
    " --ca AppProfile\\cert\\ca.crt --cert AppProfile\\cert\\cert.crt --key AppProfile\\cert\\key.key "
    "--tls-auth AppProfile\\cert\\ta.key 1";
// Only the direct lines end with this fragment; the proxied lines carry the same options inside
// kP3.
constexpr const char* kD6 = " --ignore-unknown-option block-outside-dns --block-outside-dns";
// The options of the proxied lines.
constexpr char kP3[] =
    " --nobind --mute-replay-warnings --reneg-sec 0 --sndbuf 100000 --rcvbuf 100000 --route-method exe "
    "--route-delay 2 --block-outside-dns --ignore-unknown-option block-outside-dns";
constexpr char kP4[] =
    " --tun-mtu 1500 --tun-mtu-extra 32 --mssfix 0 --keepalive 10 60 --cipher AES-256-CBC --auth SHA256 "
    "--remote-cert-tls server  --verb 3 --mute 3 --comp-lzo --key-direction 1";
// The proxy of a proxied line.
constexpr char kHP[] = " --http-proxy  ";
constexpr char kSX[] = " --socks-proxy  ";
// This fragment is appended after the proxy's port on both proxied lines.
constexpr char kR5[] = " --connect-retry-max 15 --resolv-retry infinite";

// The pre-tunnels' directories under the executable's directory, kept encoded until used.
constexpr char kHttpPreTunnelDir[] = "XEFwcFByb2ZpbGVcZHJpdmVyXHdpbjg2XGF1dG9pbnN0YWxsMVxPcGVudnBuMi41";
constexpr char kSocksPreTunnelDir[] = "XEFwcFByb2ZpbGVcZHJpdmVyXHdpbjg2XGF1dG9pbnN0YWxsMlxPcGVudnBuMi41";
constexpr char kPreTunnelProgram[] = "\\openvpnserv2.exe";

std::string proxiedHead(const TForm1& form) {
  // Proxied lines always use the TCP head and tcpportvpn; udpportvpn is never read here.
  return std::string(kOpenVpn) + kT1 + form.ipvpn + kSP + form.tcpportvpn + kT2 + kP3 + kP4 + kC5;
}

}  // namespace

std::string udpCommandLine(const TForm1& form) {
  return std::string(kOpenVpn) + kU1 + form.ipvpn + kSP + form.udpportvpn + kU2 + kD3 + kD4 + kC5 + kD6;
}

std::string tcpCommandLine(const TForm1& form) {
  return std::string(kOpenVpn) + kT1 + form.ipvpn + kSP + form.tcpportvpn + kT2 + kD3 + kD4 + kC5 + kD6;
}

std::string httpProxiedCommandLine(const TForm1& form) {
  // The proxy host and port come from the form's edit texts as they stand at the call.
  return proxiedHead(form) + kHP + form.http_proxy.Text() + kSP + form.http_proxyport.Text() + kR5;
}

std::string socksProxiedCommandLine(const TForm1& form) {
  return proxiedHead(form) + kSX + form.sproxy.Text() + kSP + form.sport.Text() + kR5;
}

// These overloads take executableDirectory(); the one-argument forms join the given directory with
// no separator added.
std::string httpPreTunnelCommandLine() { return httpPreTunnelCommandLine(executableDirectory()); }

std::string socksPreTunnelCommandLine() { return socksPreTunnelCommandLine(executableDirectory()); }

std::string httpPreTunnelCommandLine(const std::string& executableDir) {
  // The directory is decoded on each call; nothing is cached.
  return executableDir + DecodeBase64(kHttpPreTunnelDir) + kPreTunnelProgram;
}

std::string socksPreTunnelCommandLine(const std::string& executableDir) {
  return executableDir + DecodeBase64(kSocksPreTunnelDir) + kPreTunnelProgram;
}

}  // namespace velmora
