#include "app/FormData.h"

#include <array>

namespace velmora {

std::vector<std::string> locationNames() {
  return {"France - Paris",          "Netherlands - Amsterdam",  "Germany - Nuremberg",
          "United Kingdom - London", "United States - Las Vegas", "United States - San Jose",
          "Netflix & Hulu USA",      "Canada - Ontario",          "India - Mumbai",
          "Random Server (Extra)"};
}

std::string serverHostName(int slot) {
  static const std::array<const char*, 9> kHosts = {
      "fr-par.vpn.velmora.test", "nl-ams.vpn.velmora.test", "us-las.vpn.velmora.test",
      "uk-lon.vpn.velmora.test", "de-nue.vpn.velmora.test", "in-bom.vpn.velmora.test",
      "ca-ont.vpn.velmora.test", "random.vpn.velmora.test", "us-sjc.vpn.velmora.test"};
  return slot >= 1 && slot <= 9 ? kHosts[static_cast<std::size_t>(slot - 1)] : std::string();
}

}  // namespace velmora
