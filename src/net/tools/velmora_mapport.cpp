// velmora-mapport [OPTIONS] LISTEN_IP:PORT HOST:PORT
// Runs one TIdMappedPortTCP until asked to end (SIGINT or SIGTERM; Ctrl+C or Ctrl+Break on
// Windows), then deactivates it and exits 0. Exits 1 with a message when the arguments are wrong
// or the listening endpoint cannot be bound.
//   --no-pool                  a new thread for every connection (default: pooled threads)
//   --copy                     copy every byte through the process (default: moved in the kernel)
//   --nagle                    let both sockets hold small writes back to merge them (default:
//                              sent at once, TCP_NODELAY)
//   --connect-timeout MS       give up an outbound connect after MS ms (default: as the system lets it)
//   --half-closed-timeout MS   end a half-closed pair silent for MS ms (default 60000; 0: never)
// It listens with the longest queue the system allows, so that a burst of connections waits in
// the queue instead of being dropped and retried.

#include <cstdio>
#include <exception>
#include <string>

#include "net/TIdMappedPortTCP.h"
#include "net/TIdThreadMgrPool.h"
#include "platform/TerminationSignal.h"

namespace {

constexpr const char* kUsage =
    "usage: velmora-mapport [--no-pool] [--copy] [--nagle] [--connect-timeout MS] [--half-closed-timeout MS] "
    "LISTEN_IP:PORT HOST:PORT\n";

bool splitEndpoint(const std::string& text, std::string& host, int& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  const std::string digits = text.substr(colon + 1);
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(digits);
  return port <= 65535;
}

bool parseMilliseconds(const std::string& text, int& ms) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  ms = std::stoi(text);
  return true;
}

struct Options {
  bool pool = true;
  bool zeroCopy = true;
  bool noDelay = true;
  int connectTimeout = -1;
  int halfClosedTimeout = 60000;
  std::string listenIp, host;
  int listenPort = 0, port = 0;
  std::string listenText;
};

bool parse(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) break;
    if (a == "--no-pool") {
      o.pool = false;
    } else if (a == "--pool") {
      o.pool = true;
    } else if (a == "--copy") {
      o.zeroCopy = false;
    } else if (a == "--nagle") {
      o.noDelay = false;
    } else if (a == "--connect-timeout" && i + 1 < argc) {
      if (!parseMilliseconds(argv[++i], o.connectTimeout)) return false;
    } else if (a == "--half-closed-timeout" && i + 1 < argc) {
      if (!parseMilliseconds(argv[++i], o.halfClosedTimeout)) return false;
    } else {
      return false;
    }
  }
  if (argc - i != 2) return false;
  o.listenText = argv[i];
  return splitEndpoint(argv[i], o.listenIp, o.listenPort) && splitEndpoint(argv[i + 1], o.host, o.port) &&
         o.port != 0 && velmora::TIdStack::IsIP(o.listenIp);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  velmora::raiseOpenFileLimit();
  velmora::prepareTerminationWait();

  velmora::TIdThreadMgrPool pool;  // outlives the relay's threads
  velmora::TIdMappedPortTCP relay;
  if (o.pool) relay.setThreadMgr(&pool);
  relay.setZeroCopy(o.zeroCopy);
  relay.setNoDelay(o.noDelay);
  relay.setConnectTimeOut(o.connectTimeout);
  relay.setHalfClosedTimeout(o.halfClosedTimeout);
  relay.ListenQueue = velmora::TIdTCPServer::SystemMaxListenQueue();
  relay.setMappedHost(o.host);
  relay.setMappedPort(o.port);
  velmora::TIdSocketHandle& binding = relay.Bindings().Add();
  binding.setIP(o.listenIp);
  binding.setPort(o.listenPort);
  try {
    relay.setActive(true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-mapport: cannot listen on %s: %s\n", o.listenText.c_str(), e.what());
    return 1;
  }
  std::printf("listening on %s:%d, relaying to %s:%d\n", binding.IP().c_str(), binding.Port(), o.host.c_str(), o.port);
  std::fflush(stdout);

  velmora::waitForTerminationRequest();
  try {
    relay.setActive(false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-mapport: %s\n", e.what());
  }
  return 0;
}
