#pragma once
// The single-instance guard: a lock named after the client's mutex name, taken once and held by
// the process until it ends (it is never given back explicitly).
//
// The lock lives in a directory private to the user, so that no other user can take it first or
// plant something in its place. Actionable results: HeldByAnother (a running instance) and
// Failed (the guard could not be set up; `reason` says why, for a message to the user).

#include <string>
#include <string_view>

namespace velmora {

enum class InstanceLockState { Acquired, HeldByAnother, Failed };

struct InstanceLock {
  InstanceLockState state = InstanceLockState::Failed;
  std::string path;    // the lock file, or the directory where it could not be made
  std::string reason;  // for Failed: what went wrong, as a phrase ("Permission denied", ...)
};

// The user's private directory for the lock: $XDG_RUNTIME_DIR, else /run/user/UID, each only
// when it is a directory of the user's own that no one else may enter; else ~/.cache/velmora
// (made with mode 0700 when missing, the home from the user database, not from the environment).
// Acquired with the directory in `path` when one is usable, else Failed.
InstanceLock privateLockDirectory();

// Takes the lock in the user's private directory.
InstanceLock acquireSingleInstance(std::string_view mutexName);
// The same in the given directory, which must be private to the user too.
InstanceLock acquireSingleInstance(std::string_view mutexName, const std::string& lockDirectory);

}  // namespace velmora
