#pragma once
// Who a process runs as, for comparisons: the bytes of the SID of its token's user.

#include <windows.h>

#include <vector>

namespace velmora {

// Empty when the process's token may not be read.
std::vector<unsigned char> processUser(HANDLE process);
// This process's user, read once.
const std::vector<unsigned char>& ownUser();

}  // namespace velmora
