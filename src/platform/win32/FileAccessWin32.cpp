/*
 * Reads, replaces and updates files by wide-character path, turning Windows error codes into errno
 * values for callers. readWholeFile refuses directories, non-disk files and anything beyond
 * kMaxFileReadBytes. replaceFileAtomically writes a temporary file beside the target, flushes it
 * and renames it over the target. updateFileLocked serializes a read-modify-write across processes
 * with a named mutex per directory, reading through readWholeFile and writing through
 * replaceFileAtomically only when the callback returns new contents.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileAccess.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

// The callers speak errno; the Windows numbers of the same failures are mapped onto it.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// Examples: "C:\a\b.txt" gives "C:\a"; "C:\b.txt" gives "C:\" and "\b.txt" gives "\", keeping the
// separator so a root is not read as the drive's current directory; a bare name gives ".".
std::wstring directoryOf(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return L".";
  if (cut == 0 || (cut == 2 && path[1] == L':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// opened stays true once the file was opened, even when a later step sets error; data may then
// hold what was read before the failure.
FileReadResult readWholeFile(std::string_view path) {
  FileReadResult result;
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  // Checked first because opening a directory with CreateFileW fails as access denied, which would
  // not tell EISDIR apart.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result.error = EISDIR;
    return result;
  }
  UniqueHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    result.error = errnoOf(GetLastError());
    return result;
  }
  result.opened = true;
  // Only files on a disk: a pipe or a device could block or never end.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    result.error = EACCES;
    return result;
  }
  LARGE_INTEGER size{};
  // If GetFileSizeEx fails the size stays 0, so nothing is reserved and only the loop's own cap
  // limits the data.
  if (GetFileSizeEx(file.get(), &size) && static_cast<unsigned long long>(size.QuadPart) > kMaxFileReadBytes) {
    result.error = EFBIG;
    return result;
  }
  if (size.QuadPart > 0) result.data.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      result.error = errnoOf(GetLastError());
      break;
    }
    if (got == 0) break;
    // Checked per chunk as well, since the file may grow after its size was taken.
    if (result.data.size() + got > kMaxFileReadBytes) {
      result.error = EFBIG;
      break;
    }
    result.data.append(buffer, got);
  }
  return result;
}

// Returns 0 or an errno value; on any failure the temporary file is deleted.
int replaceFileAtomically(std::string_view path, std::string_view data) {
  const std::wstring target = widen(path);
  const std::wstring directory = directoryOf(target);
  // A temporary file beside the target, so that the move stays on one volume and is a rename.
  wchar_t temp[MAX_PATH + 1];
  if (GetTempFileNameW(directory.c_str(), L"vel", 0, temp) == 0) return errnoOf(GetLastError());
  int error = 0;
  {
    UniqueHandle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) error = errnoOf(GetLastError());
    // WriteFile takes a DWORD count, so data goes in chunks of at most 1 << 20 bytes, and a short
    // write continues from what was written.
    while (error == 0 && !data.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
      if (!WriteFile(file.get(), data.data(), chunk, &written, nullptr)) error = errnoOf(GetLastError());
      data.remove_prefix(written);
    }
    // Flushed before the rename so the data is on disk before the target's name points at it.
    if (error == 0 && !FlushFileBuffers(file.get())) error = errnoOf(GetLastError());
  }
  // The handle was closed by leaving the block above; the file was opened with no sharing.
  if (error == 0 && !MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = errnoOf(GetLastError());
  if (error != 0) DeleteFileW(temp);
  return error;
}

// Returns EWOULDBLOCK when the mutex is not obtained within kFileUpdateWaitMs, and 0 without
// writing when update returns nullopt.
int updateFileLocked(std::string_view path,
                     const std::function<std::optional<std::string>(const FileReadResult&)>& update) {
  // The lock is a named mutex of the session for the file's directory (full path, letter case
  // folded, "\" being reserved in object names): every process of the user that updates a file
  // there takes the same one.
  const std::wstring wide = widen(path);
  wchar_t full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameW(wide.c_str(), sizeof full / sizeof full[0], full, nullptr);
  std::wstring directory = directoryOf(length > 0 ? std::wstring(full, length) : wide);
  // Folding case lets "C:\Data" and "c:\data" share one mutex.
  CharLowerBuffW(directory.data(), static_cast<DWORD>(directory.size()));
  std::wstring name = L"velmora-update-" + directory;
  for (wchar_t& c : name)
    if (c == L'\\') c = L'/';
  // Names are cut to MAX_PATH characters, so directories whose names agree up to there share one
  // lock.
  if (name.size() > MAX_PATH) name.resize(MAX_PATH);
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex) return errnoOf(GetLastError());
  const DWORD waited = WaitForSingleObject(mutex.get(), kFileUpdateWaitMs);
  // WAIT_ABANDONED falls through: the mutex then belongs to this thread, so the update goes on.
  if (waited == WAIT_TIMEOUT) return EWOULDBLOCK;
  if (waited == WAIT_FAILED) return errnoOf(GetLastError());
  // Releases the mutex on every return after the wait, before the UniqueHandle declared earlier
  // closes it.
  struct Release {
    HANDLE mutex;
    ~Release() { ReleaseMutex(mutex); }
  } release{mutex.get()};
  // The read result reaches update even when it failed, so the callback decides how to treat a
  // missing file.
  const FileReadResult file = readWholeFile(path);
  const std::optional<std::string> updated = update(file);
  if (!updated) return 0;
  return replaceFileAtomically(path, *updated);
}

// A bare file name checks the current directory ".".
bool parentDirectoryExists(std::string_view path) { return isDirectory(directoryOf(widen(path))); }

}  // namespace velmora
