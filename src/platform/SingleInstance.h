#pragma once
// The single-instance guard: a lock named after the client's mutex name, taken once and held by
// the process until it ends (it is never given back explicitly).

#include <string>
#include <string_view>

namespace velmora {

// Takes the lock in the user's runtime directory ($XDG_RUNTIME_DIR, else /tmp). Returns false
// when another holder has it, or when the lock cannot be taken at all (treated the same way).
bool acquireSingleInstance(std::string_view mutexName);
// The same in the given directory.
bool acquireSingleInstance(std::string_view mutexName, const std::string& lockDirectory);

}  // namespace velmora
