#include <windows.h>

#include <tlhelp32.h>

#include <vector>

#include "platform/ProcessTable.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32ProcessUser.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

bool ofOwnUser(HANDLE process) {
  const auto user = processUser(process);
  return !user.empty() && user == ownUser();
}

// The file name part of the process's image, as the snapshot shows it.
std::string imageFileName(HANDLE process) {
  wchar_t path[MAX_PATH * 2];
  DWORD size = sizeof path / sizeof path[0];
  if (!QueryFullProcessImageNameW(process, 0, path, &size)) return {};
  std::wstring full(path, size);
  const auto cut = full.find_last_of(L"\\/");
  return narrow(cut == std::wstring::npos ? full : full.substr(cut + 1));
}

constexpr DWORD kInspectAccess = PROCESS_QUERY_LIMITED_INFORMATION;

}  // namespace

std::vector<ProcessEntry> snapshotProcesses() {
  std::vector<ProcessEntry> entries;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return entries;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
    UniqueHandle process(OpenProcess(kInspectAccess, FALSE, entry.th32ProcessID));
    // Only the caller's own programs: another user's process is left alone.
    if (!process || !ofOwnUser(process.get())) continue;
    ProcessEntry out;
    out.pid = static_cast<int>(entry.th32ProcessID);
    // The snapshot's executable field: the file name the process was started from.
    out.argv0 = narrow(entry.szExeFile);
    entries.push_back(std::move(out));
  }
  return entries;
}

bool killProcess(const ProcessEntry& entry, const std::function<bool(const ProcessEntry&)>& matches) noexcept {
  try {
    constexpr DWORD kAccess = PROCESS_TERMINATE | kInspectAccess | SYNCHRONIZE;
    UniqueHandle process(OpenProcess(kAccess, FALSE, static_cast<DWORD>(entry.pid)));
    if (!process) return false;
    // The handle now names this very process; it is checked again before it is ended, since the
    // id may have gone to another program since the snapshot.
    if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 || !ofOwnUser(process.get())) return false;
    ProcessEntry now;
    now.pid = entry.pid;
    now.argv0 = imageFileName(process.get());
    if (now.argv0.empty()) now.argv0 = entry.argv0;
    if (!matches(now)) return false;
    return TerminateProcess(process.get(), 0) != FALSE;
  } catch (...) {
    return false;
  }
}

}  // namespace velmora
