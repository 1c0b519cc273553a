#pragma once
// The per-user working directory of an installed client (see start_main.cpp).

#include <string>

namespace velmora {

// %LOCALAPPDATA%\Velmora (no trailing separator); empty when the system names no such folder.
std::wstring userWorkingDirectory();
// Copies the installation's program files (velmora.exe and everything under AppProfile) from
// installDir into workDir where they are missing or differ in size or time; makes the folders.
// The user's own files (config.ini, AppProfile\account.dat) are never overwritten; a missing
// account.dat is made empty. A copy that fails because the program runs is skipped. Returns false with a reason when a folder cannot be made.
bool refreshWorkingDirectory(const std::wstring& installDir, const std::wstring& workDir, std::wstring* error);
// Makes the user's directory up to date and starts its velmora.exe there, without waiting.
// Returns 0, or non-zero with a reason.
int startFromUserDirectory(std::wstring* error);

}  // namespace velmora
