#pragma once
// What the end-to-end tests look at from inside the test bed's client namespace: where they run,
// the network (real sockets, the client veth's address), the driven programs that are still
// alive there, and the bed's own scripts. Everything is bounded in time.

#include <chrono>
#include <string>
#include <vector>

namespace velmora::test {

inline constexpr const char* kWebAddress = "10.79.0.1";        // reachable only through the tunnel
inline constexpr const char* kServiceAddress = "10.77.0.1";    // the VPN servers, outside the tunnel
inline constexpr int kTcpServerPort = 8000;

// The bed's names, as testbed/lib/common.sh derives them from VELMORA_TB_NAME.
std::string bedName();
std::string clientInterface();  // "velmora-c0"

// Empty when this process runs as root inside the bed's client namespace (the network namespace
// that in-client.sh recorded in VELMORA_E2E_NETNS, holding the client veth); else why not.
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

// Runs a script of the test bed (testbed/NAME ARGS...) and returns its exit status.
int runBedScript(const std::string& name, const std::vector<std::string>& args);

}  // namespace velmora::test
