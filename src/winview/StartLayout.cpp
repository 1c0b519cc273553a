/*
 * Prepares a per-user copy of the installed client and launches it. startFromUserDirectory finds
 * the user folder and calls refreshWorkingDirectory. That function mirrors AppProfile recursively,
 * copies the executable where its size or write time differ, skips the two user files and makes an
 * empty account file when none exists. The copied executable is then started with that folder as
 * its working directory. Reasons for failures go back as text through the optional error pointer.
 */
#include "winview/StartLayout.h"

#include <windows.h>

#include <vector>

namespace velmora {

namespace {

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool makeDirectory(const std::wstring& path) {
  // A folder that is already there counts as success, so repeated starts pass.
  return CreateDirectoryW(path.c_str(), nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // When FormatMessageW finds no text, the code number is shown instead; the trailing CR and LF of
  // the system text are stripped below.
  std::wstring message = text != nullptr ? text : L"Windows error " + std::to_wstring(code);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  return message;
}

// Files match when size and last write time are equal; a missing target never matches, so it gets
// copied.
bool sameFile(const WIN32_FIND_DATAW& source, const std::wstring& target) {
  WIN32_FILE_ATTRIBUTE_DATA existing{};
  if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &existing) == FALSE) return false;
  return existing.nFileSizeHigh == source.nFileSizeHigh && existing.nFileSizeLow == source.nFileSizeLow &&
         CompareFileTime(&existing.ftLastWriteTime, &source.ftLastWriteTime) == 0;
}

// The user's own files, which the installation never provides.
bool isUserFile(const std::wstring& relative) {
  // Compared case-insensitively against the path relative to the installation folder.
  return lstrcmpiW(relative.c_str(), L"AppProfile\\account.dat") == 0 || lstrcmpiW(relative.c_str(), L"config.ini") == 0;
}

bool mirror(const std::wstring& from, const std::wstring& to, const std::wstring& relative, std::wstring* error) {
  if (!makeDirectory(to)) {
    if (error != nullptr) *error = L"Velmora cannot create the folder " + to + L":\r\n" + systemMessage(GetLastError());
    return false;
  }
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &found);
  // An unreadable or empty source still leaves the target folder made and counts as success.
  if (find == INVALID_HANDLE_VALUE) return true;
  bool ok = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // The recursive call comes first, so a failure in one folder does not stop the others; ok
      // keeps the result.
      ok = mirror(from + L"\\" + name, to + L"\\" + name, rel, error) && ok;
    } else if (!isUserFile(rel) && !sameFile(found, to + L"\\" + name)) {
      // A program that runs cannot be replaced now; the next start does it.
      CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    }
  } while (FindNextFileW(find, &found) != FALSE);
  FindClose(find);
  return ok;
}

std::wstring directoryOfThisProgram() {
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring exe(path.data(), length);
  // Drops the file name, keeping the folder without a trailing separator.
  return exe.substr(0, exe.find_last_of(L"\\/"));
}

}  // namespace

std::wstring userWorkingDirectory() {
  std::vector<wchar_t> buffer(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result as large as the buffer is the size needed rather than a copy, and is treated as no
  // folder.
  if (length == 0 || length >= buffer.size()) return {};
  return std::wstring(buffer.data(), length) + L"\\Velmora";
}

bool refreshWorkingDirectory(const std::wstring& installDir, const std::wstring& workDir, std::wstring* error) {
  // The folder holds the password in account.dat: it is made inside the user's own profile,
  // which only the user (and administrators) can read.
  if (!makeDirectory(workDir)) {
    if (error != nullptr) *error = L"Velmora cannot create the folder " + workDir + L":\r\n" + systemMessage(GetLastError());
    return false;
  }
  // Runs before account.dat is made below, which needs the AppProfile folder to exist.
  if (!mirror(installDir + L"\\AppProfile", workDir + L"\\AppProfile", L"AppProfile", error)) return false;
  WIN32_FIND_DATAW client;
  HANDLE find = FindFirstFileW((installDir + L"\\velmora.exe").c_str(), &client);
  if (find == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = L"Velmora is not installed completely: " + installDir + L"\\velmora.exe is missing.";
    return false;
  }
  FindClose(find);
  if (!sameFile(client, workDir + L"\\velmora.exe"))
    CopyFileW((installDir + L"\\velmora.exe").c_str(), (workDir + L"\\velmora.exe").c_str(), FALSE);
  // A new user has no credentials yet: an empty file gives empty fields instead of a
  // "File not found." box at the first start. An existing file is left alone (CREATE_NEW).
  HANDLE account = CreateFileW((workDir + L"\\AppProfile\\account.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (account != INVALID_HANDLE_VALUE) CloseHandle(account);
  return true;
}

int startFromUserDirectory(std::wstring* error) {
  const std::wstring workDir = userWorkingDirectory();
  if (workDir.empty()) {
    if (error != nullptr) *error = L"Velmora cannot find your local application data folder (LOCALAPPDATA).";
    return 1;
  }
  if (!refreshWorkingDirectory(directoryOfThisProgram(), workDir, error)) return 1;
  const std::wstring client = workDir + L"\\velmora.exe";
  // Copy failures go unreported above, so the executable is checked for here.
  if (!isDirectory(workDir) || GetFileAttributesW(client.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (error != nullptr) *error = L"Velmora could not be copied to " + workDir + L".";
    return 1;
  }
  // The path is quoted so a folder with spaces stays one argument; CreateProcessW may write into
  // the command line, hence a modifiable string.
  std::wstring commandLine = L"\"" + client + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(client.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(), &startup,
                     &process) == FALSE) {
    if (error != nullptr) *error = L"Velmora could not be started:\r\n" + systemMessage(GetLastError());
    return 1;
  }
  // The new process is not waited for; both handles are closed right away.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

}  // namespace velmora
