#pragma once
// Texts the window is created with: the location list and the hosts of the nine server slots.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One entry of the location list: its text and the server slot (1 to 9) it connects to.
struct Location {
  std::string_view name;
  int slot;
};

// The ten locations, in list order (the list's index is what config.ini stores); slot 3 serves
// two of them.
inline constexpr std::array<Location, 10> kLocations = {{{"France - Paris", 1},
                                                         {"Netherlands - Amsterdam", 2},
                                                         {"Germany - Nuremberg", 5},
                                                         {"United Kingdom - London", 4},
                                                         {"United States - Las Vegas", 3},
                                                         {"United States - San Jose", 9},
                                                         {"Netflix & Hulu USA", 3},
                                                         {"Canada - Ontario", 7},
                                                         {"India - Mumbai", 6},
                                                         {"Random Server (Extra)", 8}}};

// The texts of kLocations, in list order.
std::vector<std::string> locationNames();
// The host name held by server slot 1 to 9 when the window is created.
std::string serverHostName(int slot);

}  // namespace velmora
