#pragma once
// A request to end the program from outside (SIGTERM, SIGINT, SIGHUP: logout, shutdown, Ctrl+C)
// turned into a readable descriptor, so that the UI loop can close the window the normal way
// and the session is torn down instead of the process dying with its children still running.

namespace velmora {

// Installs the handlers once and returns a descriptor (close-on-exec, non-blocking) that becomes
// readable when such a signal arrives; -1 when the handlers cannot be installed. Later calls
// return the same descriptor.
int terminationRequestFd();
// Reads away what made the descriptor readable.
void drainTerminationRequests();

}  // namespace velmora
