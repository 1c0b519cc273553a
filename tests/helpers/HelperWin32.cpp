/*
 * Gives the Windows versions of the platform hooks: binary mode on descriptors 1 and 2, the
 * grandchild as a new run of the same program, and an endless Sleep.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "HelperPlatform.h"
#include "platform/win32/Win32Launch.h"

namespace velmora::helper {

void useBinaryOutput() {
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

// The same program again, with inherited standard handles, sleeping: it keeps stdout open.
void startGrandchild(const char* self, long ms) {
  char commandLine[1024];
  // The copy runs the "s:" step for ms milliseconds. The parent, not the grandchild, prints the
  // pid.
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" s:%ld", self, ms);
  STARTUPINFOA info = startupOnOwnHandles<STARTUPINFOA>();
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &info, &process))
    return;
  std::printf("grandchild %lu\n", static_cast<unsigned long>(process.dwProcessId));
  std::fflush(stdout);
  // Both handles are closed at once because the grandchild is never waited for.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void sleepForever() {
  for (;;) Sleep(INFINITE);
}

}  // namespace velmora::helper
