/*
 * Windows counterparts of the process census: the handle count from GetProcessHandleCount, threads
 * and child processes from Toolhelp snapshots filtered by owner or parent id, and liveness from a
 * zero-time wait on the process handle. Zombies are always counted as 0. TempDir names a candidate
 * from the process id, the tick count and a serial number, and tries up to 100 of them.
 */
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/ProcessCensus.h"

namespace velmora::test {

int openFdCount() {
  DWORD count = 0;
  // If the call fails, count stays 0.
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return static_cast<int>(count);
}

int threadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  // A snapshot that cannot be taken counts as no threads.
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  // The snapshot lists the threads of every process, so only those owned by this one are counted.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++n;
  CloseHandle(snapshot);
  return n;
}

int zombieChildCount() { return 0; }

void setEnvironment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

// An empty value removes the variable from the C runtime's and the process's environment.
void unsetEnvironment(const std::string& name) { _putenv_s(name.c_str(), ""); }

int currentProcessId() { return static_cast<int>(GetCurrentProcessId()); }

// Wine's ntdll exports its version; Windows' does not.
bool runningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool processAlive(int pid) {
  // No handle, because the process is gone or access is refused, counts as not alive.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  // A process handle is signalled once the process ends, so a zero-time wait that times out means
  // it still runs.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

void killPid(int pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  TerminateProcess(process, 0);
  CloseHandle(process);
}

int liveChildrenNamed(const std::string& name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  // Each byte is widened on its own, so the name is matched as ASCII text, case-insensitively
  // against the executable's file name.
  const std::wstring wide(name.begin(), name.end());
  int n = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  // Listed children are checked with processAlive, so ones that have ended are left out.
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ParentProcessID == self && _wcsicmp(entry.szExeFile, wide.c_str()) == 0 &&
        processAlive(static_cast<int>(entry.th32ProcessID)))
      ++n;
  CloseHandle(snapshot);
  return n;
}

TempDir::TempDir() {
  // Static and atomic, so TempDirs made in the same process, on any thread, get different names.
  static std::atomic<unsigned> serial{0};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("velmora-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                   std::to_string(GetTickCount64() % 100000) + "-" + std::to_string(serial++));
    // Creation fails when the name is taken, which moves on to the next serial, e.g.
    // "velmora-test-1234-56789-0", then "-1"; 100 failures throw.
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velmora::test
