// AppProfile\openvpn.exe on Windows: runs the OpenVPN for Windows that the user installed with
// the command line the client gave this program, on the same standard handles, and exits with
// its exit code. The client then reads OpenVPN's own output, phrases and all.

#include <windows.h>

#include <cstdio>

#include "OpenVpnLocation.h"

namespace {

// Written where the client collects the output, so the line shows in its log.
void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

int wmain() {
  const std::wstring openvpn = velmora::findOpenVpnExecutable();
  if (openvpn.empty()) {
    say("Velmora: OpenVPN for Windows is not installed. Install OpenVPN 2.6 (community edition) from "
        "https://openvpn.net/community-downloads/ and connect again.\n");
    return 2;
  }
  unsigned long error = 0;
  const int code = velmora::runOnOwnHandles(openvpn, velmora::argumentsOf(GetCommandLineW()), &error);
  if (code == -1 && error != 0) {
    std::printf("Velmora: OpenVPN for Windows could not be started (Windows error %lu).\n", error);
    std::fflush(stdout);
    return 2;
  }
  return code;
}
