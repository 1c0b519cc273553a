#pragma once
// Spawn attributes for a program that must start clean: every signal at its default action,
// none blocked, in a session of its own. For the Linux-only programs (the helper) and the
// platform's own spawns.

#include <spawn.h>

namespace velmora {

// Initialises attr (the caller destroys it with posix_spawnattr_destroy).
void initCleanSessionSpawn(posix_spawnattr_t& attr);

}  // namespace velmora
