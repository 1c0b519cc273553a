/*
 * Finds an installed OpenVPN for Windows and runs a program as a child of this process.
 * findOpenVpnExecutable tries the machine-wide OpenVPN registry key, then the Program Files
 * folders, and tests each candidate with isFile. findOpenVpnBinFolder derives its folder from that
 * result, so both follow one search order. runOnOwnHandles does not depend on the search and
 * blocks until its child ends.
 */
#include "OpenVpnLocation.h"

#include <windows.h>

#include <vector>

namespace velmora {

namespace {

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A directory named openvpn.exe, or a path whose attributes cannot be read, counts as no file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring registryText(const wchar_t* value) {
  // The 64-bit view: OpenVPN 2.6 for 64-bit Windows registers itself there.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OpenVPN", 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return {};
  std::wstring text;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0) {
    // The size query reports bytes, and the stored text may lack its terminating null, so one
    // extra zeroed character keeps the buffer terminated: 20 bytes give 11 characters.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) == ERROR_SUCCESS)
      text = buffer.data();
    if (type == REG_EXPAND_SZ && !text.empty()) {
      std::vector<wchar_t> expanded(32768, L'\0');
      if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size())) != 0)
        text = expanded.data();
    }
  }
  RegCloseKey(key);
  return text;
}

std::wstring withSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

std::wstring environment(const wchar_t* name) {
  std::vector<wchar_t> buffer(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  // The call returns 0 for an unset variable, and the size it would need when the buffer is too
  // small, so only a shorter length is a real value.
  return length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : std::wstring();
}

}  // namespace

std::wstring findOpenVpnExecutable() {
  // Each source is tried only when the one before yields nothing or names no existing file.
  if (std::wstring exe = registryText(L"exe_path"); !exe.empty() && isFile(exe)) return exe;
  if (std::wstring folder = registryText(L"path"); !folder.empty()) {
    const std::wstring exe = withSeparator(folder) + L"bin\\openvpn.exe";
    if (isFile(exe)) return exe;
  }
  // ProgramW6432 names the 64-bit Program Files also to a 32-bit process.
  for (const wchar_t* variable : {L"ProgramW6432", L"ProgramFiles"}) {
    const std::wstring folder = environment(variable);
    if (folder.empty()) continue;
    const std::wstring exe = withSeparator(folder) + L"OpenVPN\\bin\\openvpn.exe";
    if (isFile(exe)) return exe;
  }
  return {};
}

std::wstring findOpenVpnBinFolder() {
  const std::wstring exe = findOpenVpnExecutable();
  const std::size_t slash = exe.find_last_of(L"\\/");
  // The separator is kept so a file name can be appended directly: a program at X\bin\openvpn.exe
  // gives X\bin\, and no program gives an empty folder.
  return slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash + 1);
}

int runOnOwnHandles(const std::wstring& program, const std::wstring& arguments, unsigned long* error) {
  // A job that ends its processes when its last handle closes: if this launcher is ended (the
  // client ends programs by name), OpenVPN does not stay behind holding the tunnel.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  STARTUPINFOW startup = startupOnOwnHandles<STARTUPINFOW>();
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  PROCESS_INFORMATION process{};
  // The child starts suspended so it is placed in the job before it runs any code; if the job
  // could not be made, the child still runs, only without that tie.
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                     &startup, &process) == FALSE) {
    if (error != nullptr) *error = GetLastError();
    if (job != nullptr) CloseHandle(job);
    return -1;
  }
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (job != nullptr) CloseHandle(job);
  return static_cast<int>(code);
}

}  // namespace velmora
