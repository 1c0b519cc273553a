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

// For a program without a window that runs until asked to end (a console tool): call
// prepareTerminationWait() first thing, before any thread starts, then
// waitForTerminationRequest() blocks until SIGINT/SIGTERM (POSIX) or Ctrl+C, Ctrl+Break or the
// console's closing (Windows) arrives. The request is taken by the waiting thread only.
void prepareTerminationWait();
void waitForTerminationRequest();

// Raises the limit on open descriptors to the highest allowed, where the system has one.
void raiseOpenFileLimit();

}  // namespace velmora
