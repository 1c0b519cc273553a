#pragma once
// Whether the programs in a directory may be run with this process's rights.
//
// An unprivileged process trusts every directory: what it runs can do no more than the user
// could anyway. The administrator trusts a directory only when no other user can change what it
// would run: the directory, everything in the given subdirectory of it (links followed) and every
// directory above each of them must belong to the administrator and be writable by no one else
// (a directory above may be shared with the sticky bit, like /tmp, as its entries stay their
// owners'). Thread: any. Errors: a path that cannot be examined is not trusted.

#include <string>
#include <string_view>

namespace velmora {

struct ProgramTrust {
  bool trusted = false;
  std::string path;    // when not trusted: the path at fault
  std::string reason;  // and why, as a phrase ("it belongs to another user", ...)
};

ProgramTrust programDirectoryTrust(const std::string& directory, std::string_view subdirectory);

}  // namespace velmora
