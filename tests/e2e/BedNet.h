#pragma once
// What the end-to-end tests look at from inside the test bed's client namespace: where they run,
// the network (real sockets, the client veth's address), the driven programs that are still
// alive there, and the bed's own scripts. Everything is bounded in time.

#include <chrono>
#include <string>
#include <vector>

namespace velmora::test {

inline constexpr const char* kWebAddress = "198.18.16.1";      // reachable only through the tunnel
inline constexpr const char* kServiceAddress = "198.18.0.1";   // the VPN servers, outside the tunnel
inline constexpr int kTcpServerPort = 8000;
// Known only to the name server behind the tunnel, which the VPN servers push.
inline constexpr const char* kTunnelOnlyName = "tunnel.velmora.test";
// Known to the client namespace's own name server outside the tunnel, which logs every query.
inline constexpr const char* kOutsideName = "outside.velmora.test";

// The bed's names, as testbed/lib/common.sh derives them from VELMORA_TB_NAME.
std::string bedName();
std::string clientInterface();  // "velmora-c0"

// Empty when this process runs as the bed's unprivileged user inside the bed's client namespace
// (the network namespace that in-client.sh recorded in VELMORA_E2E_NETNS, holding the client
// veth), with velmora-helper and the bed's agent beside it (as-user.sh); else why not.
std::string notInBedReason();

struct Exchange {
  bool ok = false;       // connected and sent; `text` holds what came back
  std::string text;      // the reply, or the failing step and its error
};
// Connects to ip:port, sends the request, reads until the peer closes or the time-out.
Exchange exchange(const std::string& ip, int port, const std::string& request,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
// A plain GET of the web server behind the tunnel.
Exchange getThroughTunnel(std::chrono::milliseconds timeout = std::chrono::seconds(5));
// The status page of relay stream-N (1..3), asked for directly, beside the tunnel.
Exchange relayPage(int relay, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// True when a TCP connection to ip:port is refused (nobody listens).
bool connectionRefused(const std::string& ip, int port);

// True when the interface holds an IPv4 address.
bool hasIpv4Address(const std::string& interface);

// Live (not zombie) processes of this network namespace whose name is `name`: the file name of
// argv[0], or /proc/PID/comm (the kernel cuts it to 15 characters).
std::vector<int> livePidsNamed(const std::string& name);

// Asks the bed's agent (root, as-user.sh) to run a script of the test bed (testbed/NAME ARGS...)
// and returns its exit status.
int runBedScript(const std::string& name, const std::vector<std::string>& args);
// Other requests to the agent: "renew-address", "kill-openvpn". Returns the exit status.
int askBedAgent(const std::string& request);

// The OpenVPN processes that velmora-helper runs (named openvpn, their parent velmora-helper).
std::vector<int> helperOpenVpnPids();
// The real user id of a process; -1 when it is gone.
int uidOf(int pid);
// The real user ids of the processes, in their order.
std::vector<int> uidsOf(const std::vector<int>& pids);
// Network devices of this namespace whose name begins with "tun".
std::vector<std::string> tunDevices();
// The IPv4 routes of this namespace (/proc/net/route without its header).
std::string routes();
// The IPv4 address the name resolves to through the resolver; empty when it does not resolve.
std::string resolve(const std::string& name);
// The whole text of a file; empty when it cannot be read.
std::string fileText(const std::string& path);
// The bed's state folder (VELMORA_TB_STATE or testbed/state).
std::string bedState();

}  // namespace velmora::test
