#include <windows.h>

#include <tlhelp32.h>

#include "platform/ProcessTable.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"

namespace velmora {

std::vector<ProcessEntry> snapshotProcesses() {
  std::vector<ProcessEntry> entries;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return entries;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
    ProcessEntry out;
    out.pid = static_cast<int>(entry.th32ProcessID);
    // The snapshot's executable field: the file name the process was started from.
    out.argv0 = narrow(entry.szExeFile);
    entries.push_back(std::move(out));
  }
  return entries;
}

bool killProcess(int pid) noexcept {
  UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
  if (!process) return false;
  return TerminateProcess(process.get(), 0) != FALSE;
}

}  // namespace velmora
