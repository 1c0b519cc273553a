// AppProfile\driver\tapinstall.exe on Windows: the client calls it with
// "install <file> tap0901" when OpenVPN finds no TAP adapter. It hands the request to OpenVPN's
// own adapter tool, tapctl.exe ("tapctl create --hwid root\tap0901"), and exits with its code.
// Its manifest asks for elevation: Windows creates adapters only for administrators.

#include <windows.h>

#include <cstdio>
#include <string>

#include "OpenVpnLocation.h"

namespace {

std::wstring lastArgument(const std::wstring& arguments) {
  std::wstring rest = arguments;
  while (!rest.empty() && (rest.back() == L' ' || rest.back() == L'\t')) rest.pop_back();
  const std::size_t blank = rest.find_last_of(L" \t");
  std::wstring last = blank == std::wstring::npos ? rest : rest.substr(blank + 1);
  if (last.size() >= 2 && last.front() == L'"' && last.back() == L'"') last = last.substr(1, last.size() - 2);
  return last;
}

}  // namespace

int wmain() {
  const std::wstring arguments = velmora::argumentsOf(GetCommandLineW());
  if (arguments.rfind(L"install", 0) != 0) {
    std::fputs("usage: tapinstall install <file> <hardware id>\n", stderr);
    return 2;
  }
  const std::wstring bin = velmora::findOpenVpnBinFolder();
  if (bin.empty()) {
    std::fputs("Velmora: OpenVPN for Windows is not installed; its adapter tool is needed.\n", stderr);
    return 2;
  }
  std::wstring hardwareId = lastArgument(arguments);
  // The TAP driver's hardware identifier is registered as a root-enumerated device.
  if (hardwareId.empty() || hardwareId == L"tap0901") hardwareId = L"root\\tap0901";
  unsigned long error = 0;
  const int code = velmora::runOnOwnHandles(bin + L"tapctl.exe", L"create --hwid " + hardwareId, &error);
  if (code == -1 && error != 0) {
    std::fprintf(stderr, "Velmora: OpenVPN's adapter tool could not be started (Windows error %lu).\n", error);
    return 2;
  }
  return code;
}
