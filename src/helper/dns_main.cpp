// velmora-dns: the helper's up/down script, run by OpenVPN as root with the pushed options in its
// environment: `velmora-dns [--state DIR] [--resolv-conf PATH] [--method M] up|down DEVICE ...`.

#include <cstdio>
#include <map>
#include <string>

#include "helper/DnsApply.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace velmora::helper;
  DnsConfig config;
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--state") config.stateDirectory = argv[i + 1];
    else if (a == "--resolv-conf") config.resolvConfPath = argv[i + 1];
    else if (a == "--method") {
      DnsMethod m;
      if (parseDnsMethod(argv[i + 1], m)) config.method = m;
    } else break;
  }
  if (i >= argc) {
    std::fputs("usage: velmora-dns [--state DIR] [--resolv-conf PATH] [--method M] up|down DEVICE ...\n", stderr);
    return 2;
  }
  const std::string verb = argv[i];
  std::map<std::string, std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::string device = i + 1 < argc ? argv[i + 1] : "";
  if (device.empty() && environment.count("dev") != 0) device = environment["dev"];
  DnsOutcome outcome;
  if (verb == "up") outcome = applyDns(config, device, dnsSettingsFromEnvironment(environment));
  else if (verb == "down") outcome = restoreDns(config);
  else return 2;
  std::fputs(outcome.log.c_str(), stdout);
  std::fflush(stdout);
  // A failed resolver change must not take the tunnel down: the user still gets a tunnel.
  return 0;
}
