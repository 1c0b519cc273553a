#pragma once
// The channel by which a second start asks the running instance to bring its window to the front.
// The running instance listens under a name in the user's private runtime directory; only
// processes of the same user are heard, and a request carries nothing but itself.
//
// Errors: none is thrown. A listener that cannot be made is an invalid descriptor (the instance
// then simply cannot be activated); a request that reaches nobody returns false.

#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace velmora {

// The place of the channel for a name: NAME.activate in the user's private directory, the one
// of the single-instance lock (platform/SingleInstance.h); empty when there is none.
std::string activationAddress(std::string_view name);

// Starts listening (non-blocking, close-on-exec). Call only while holding the single-instance
// guard: a leftover channel of an ended instance is replaced.
UniqueFd listenForActivation(const std::string& address);
// Takes every request waiting on the listener; returns how many came from the same user.
int takeActivationRequests(int listenFd);
// Asks the instance listening at the address; returns whether it took the request. Waits at
// most about a second for it.
bool requestActivation(const std::string& address);

}  // namespace velmora
