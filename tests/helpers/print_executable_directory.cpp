// Prints executableDirectory() on one line, for tests that start the program through a link.
#include <cstdio>

#include "platform/Paths.h"

int main() {
  std::printf("%s\n", velmora::executableDirectory().c_str());
  return 0;
}
