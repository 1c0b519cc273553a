// velmora-mapport LISTEN_IP:PORT HOST:PORT
// Runs one TIdMappedPortTCP until asked to end (SIGINT or SIGTERM; Ctrl+C or Ctrl+Break on
// Windows), then deactivates it and exits 0. Exits 1 with a message when the arguments are wrong
// or the listening endpoint cannot be bound.

#include <cstdio>
#include <exception>
#include <string>

#include "net/TIdMappedPortTCP.h"
#include "platform/TerminationSignal.h"

namespace {

bool splitEndpoint(const std::string& text, std::string& host, int& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  const std::string digits = text.substr(colon + 1);
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(digits);
  return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listenIp, host;
  int listenPort = 0, port = 0;
  if (argc != 3 || !splitEndpoint(argv[1], listenIp, listenPort) || !splitEndpoint(argv[2], host, port) ||
      port == 0 || !velmora::TIdStack::IsIP(listenIp)) {
    std::fprintf(stderr, "usage: velmora-mapport LISTEN_IP:PORT HOST:PORT\n");
    return 1;
  }
  velmora::raiseOpenFileLimit();
  velmora::prepareTerminationWait();

  velmora::TIdMappedPortTCP relay;
  relay.setMappedHost(host);
  relay.setMappedPort(port);
  velmora::TIdSocketHandle& binding = relay.Bindings().Add();
  binding.setIP(listenIp);
  binding.setPort(listenPort);
  try {
    relay.setActive(true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-mapport: cannot listen on %s: %s\n", argv[1], e.what());
    return 1;
  }
  std::printf("listening on %s:%d, relaying to %s:%d\n", binding.IP().c_str(), binding.Port(), host.c_str(), port);
  std::fflush(stdout);

  velmora::waitForTerminationRequest();
  try {
    relay.setActive(false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-mapport: %s\n", e.what());
  }
  return 0;
}
