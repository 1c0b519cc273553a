// A stand-in for the programs the Windows tests cannot run for real (OpenVPN for Windows and its
// adapter tool). It writes what it was given and then acts as asked:
//   --complete        print OpenVPN-like start lines and "Initialization Sequence Completed"
//   --sleep MS        stay alive that long (0: until ended)
//   --exit N          exit with N
// Every run prints "STAND-IN ARGS <its command line after the program name>" and
// "STAND-IN CWD <current directory>" on stdout and "STAND-IN STDERR" on stderr; with
// VELMORA_STANDIN_RECORD=path it also appends its argument text to that file. With
// VELMORA_STANDIN_COMPLETE=1 it acts as if given "--complete --sleep 0" (as openvpn.exe under the
// client, whose command line it cannot choose).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/win32/Win32Launch.h"
#include "platform/win32/WideText.h"


int wmain(int argc, wchar_t** argv) {
  const std::string args = velmora::narrow(velmora::argumentsOf(GetCommandLineW()));
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  std::printf("STAND-IN ARGS %s\nSTAND-IN CWD %s\n", args.c_str(), velmora::narrow(cwd).c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "STAND-IN STDERR\n");
  std::fflush(stderr);
  if (const wchar_t* record = _wgetenv(L"VELMORA_STANDIN_RECORD"); record != nullptr) {
    if (FILE* file = _wfopen(record, L"ab")) {
      std::fprintf(file, "%s\n", args.c_str());
      std::fclose(file);
    }
  }
  int exitCode = 0;
  long sleepMs = -1;
  bool complete = false;
  if (const wchar_t* mode = _wgetenv(L"VELMORA_STANDIN_COMPLETE"); mode != nullptr && std::wcscmp(mode, L"1") == 0) {
    complete = true;
    sleepMs = 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--complete") {
      complete = true;
    } else if (arg == L"--sleep" && i + 1 < argc) {
      sleepMs = std::wcstol(argv[++i], nullptr, 10);
    } else if (arg == L"--exit" && i + 1 < argc) {
      exitCode = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
    }
  }
  if (complete) {
    std::printf("OpenVPN 2.6.12 [stand-in] x86_64-w64-mingw32\n");
    std::printf("TCP/UDP: Preserving recently used remote address\n");
    std::printf("Initialization Sequence Completed\n");
    std::fflush(stdout);
  }
  if (sleepMs == 0) {
    for (;;) Sleep(1000);
  }
  if (sleepMs > 0) Sleep(static_cast<DWORD>(sleepMs));
  return exitCode;
}
