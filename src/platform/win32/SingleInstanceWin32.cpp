#include <windows.h>

#include "platform/SingleInstance.h"
#include "platform/win32/WideText.h"

namespace velmora {

// A named mutex without a namespace prefix lives in the session's own namespace, which other
// users' sessions cannot reach: the session is the private place.
InstanceLock privateLockDirectory() { return {InstanceLockState::Acquired, "Local\\", {}}; }

InstanceLock acquireSingleInstance(std::string_view mutexName) {
  const std::string name(mutexName);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, widen(name).c_str());
  if (mutex == nullptr) {
    const DWORD error = GetLastError();
    // Another program holds an object of that name that we may not open: it is taken.
    if (error == ERROR_ACCESS_DENIED) return {InstanceLockState::HeldByAnother, name, {}};
    return {InstanceLockState::Failed, name, systemErrorText(error)};
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return {InstanceLockState::HeldByAnother, name, {}};
  }
  // The handle stays open on purpose: the mutex lives as long as the process.
  return {InstanceLockState::Acquired, name, {}};
}

InstanceLock acquireSingleInstance(std::string_view mutexName, const std::string& lockDirectory) {
  // Named mutexes have no directory; the directory keeps separate scopes apart (tests), turned
  // into part of the name since "\" is reserved in kernel object names.
  std::string scoped(mutexName);
  scoped += '@';
  for (char c : lockDirectory) scoped += (c == '\\' || c == '/' || c == ':') ? '_' : c;
  return acquireSingleInstance(scoped);
}

}  // namespace velmora
