/*
 * Gives the POSIX versions of the platform hooks: output needs no binary mode, the grandchild is a
 * forked copy sharing stdout, and sleeping forever loops on pause.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "HelperPlatform.h"

namespace velmora::helper {

void useBinaryOutput() {}

void startGrandchild(const char*, long ms) {
  // The parent returns at once. The child leaves with _Exit, so inherited stdio buffers are not
  // flushed twice.
  if (fork() != 0) return;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "grandchild %d\n", static_cast<int>(getpid()));
  [[maybe_unused]] auto written = ::write(1, line, static_cast<std::size_t>(n));
  usleep(static_cast<useconds_t>(ms) * 1000);
  std::_Exit(0);
}

void sleepForever() {
  for (;;) pause();
}

}  // namespace velmora::helper
