#pragma once
// Texts the window is created with: the location list and the hosts of the nine server slots.

#include <string>
#include <vector>

namespace velmora {

// The ten locations, in list order; the list's index is what config.ini stores.
std::vector<std::string> locationNames();
// The host name held by server slot 1 to 9 when the window is created.
std::string serverHostName(int slot);

}  // namespace velmora
