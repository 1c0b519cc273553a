#pragma once
// Small helpers for a program that starts another one in its place: what follows its own program
// name, and startup information that hands over its own standard handles. Header-only, so that
// the AppProfile programs and the test programs use them without linking a layer of the client.

#include <windows.h>

#include <string>
#include <string_view>

namespace velmora {

// The part of a command line after its program name, as Windows splits off the first argument
// (a quoted name ends at the next quote, else at the first blank or tab), blanks skipped.
inline std::wstring argumentsOf(std::wstring_view commandLine) {
  std::size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    const std::size_t close = commandLine.find(L'"', 1);
    i = close == std::wstring_view::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != L' ' && commandLine[i] != L'\t') ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
  return std::wstring(commandLine.substr(i));
}

// STARTUPINFOW or STARTUPINFOA naming this process's standard handles for the child; they reach
// it only when CreateProcess is told to inherit handles.
template <typename StartupInfo>
StartupInfo startupOnOwnHandles() {
  StartupInfo startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  return startup;
}

}  // namespace velmora
