/*
 * Turns the location table into the list's texts, and maps a server slot from 1 to 9 onto its host
 * by index slot - 1, so slot 3 gives the third host; any other slot gives an empty string.
 */
#include "app/FormData.h"

#include <array>

namespace velmora {

std::vector<std::string> locationNames() {
  std::vector<std::string> names;
  names.reserve(kLocations.size());
  for (const Location& l : kLocations) names.emplace_back(l.name);
  return names;
}

std::string serverHostName(int slot) {
  static const std::array<const char*, 9> kHosts = {
      "fr-par.vpn.velmora.test", "nl-ams.vpn.velmora.test", "us-las.vpn.velmora.test",
      "uk-lon.vpn.velmora.test", "de-nue.vpn.velmora.test", "in-bom.vpn.velmora.test",
      "ca-ont.vpn.velmora.test", "random.vpn.velmora.test", "us-sjc.vpn.velmora.test"};
  return slot >= 1 && slot <= 9 ? kHosts[static_cast<std::size_t>(slot - 1)] : std::string();
}

}  // namespace velmora
