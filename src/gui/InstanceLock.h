#pragma once
// Stand-in for the platform's single-instance guard until SingleInstance lands in the platform
// layer: an exclusive flock on a lock file named after the mutex, in $XDG_RUNTIME_DIR (else /tmp),
// held for the life of the process.

#include <string>

namespace velmora {

// True when this process now holds the lock; false when another process holds it or the lock
// file cannot be opened (treated like a running instance).
bool acquireInstanceLock(const std::string& mutexName);

}  // namespace velmora
