#pragma once
// Where the OpenVPN for Windows that the user installed lives (OpenVPN 2.6, community edition).
// Its installer records itself under HKLM\SOFTWARE\OpenVPN: "exe_path" (the program) and "path"
// (the installation folder); without that key the default folder is tried.

#include <string>

#include "platform/win32/Win32Launch.h"

namespace velmora {

// The full path of an existing openvpn.exe, or empty when none is installed.
std::wstring findOpenVpnExecutable();
// The folder of OpenVPN's own programs (bin), or empty when none is installed.
std::wstring findOpenVpnBinFolder();

// Runs program with the arguments text as it stands, on this process's standard handles, and
// returns its exit code. When this process ends first, the program is ended with it. -1 with
// the system's error in *error when the program could not be started.
int runOnOwnHandles(const std::wstring& program, const std::wstring& arguments, unsigned long* error);

}  // namespace velmora
