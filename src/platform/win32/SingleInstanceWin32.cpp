#include <windows.h>

#include "platform/SingleInstance.h"
#include "platform/win32/WideText.h"

namespace velmora {

bool acquireSingleInstance(std::string_view mutexName) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, widen(mutexName).c_str());
  if (mutex == nullptr) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  // The handle stays open on purpose: the mutex lives as long as the process.
  return true;
}

bool acquireSingleInstance(std::string_view mutexName, const std::string& lockDirectory) {
  // Named mutexes have no directory; the directory keeps separate scopes apart (tests), turned
  // into part of the name since "\" is reserved in kernel object names.
  std::string scoped(mutexName);
  scoped += '@';
  for (char c : lockDirectory) scoped += (c == '\\' || c == '/' || c == ':') ? '_' : c;
  return acquireSingleInstance(scoped);
}

}  // namespace velmora
