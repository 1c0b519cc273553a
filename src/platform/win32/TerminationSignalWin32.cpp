#include <windows.h>

#include <cstdint>

#include "platform/TerminationSignal.h"

namespace velmora {

namespace {

HANDLE requestEvent = nullptr;

BOOL WINAPI onConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      SetEvent(requestEvent);
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE install() {
  requestEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (requestEvent == nullptr) return nullptr;
  if (!SetConsoleCtrlHandler(&onConsoleEvent, TRUE)) return nullptr;
  return requestEvent;
}

HANDLE requestHandle() {
  static const HANDLE handle = install();
  return handle;
}

}  // namespace

// The event's handle value: Windows keeps handle values within 32 bits, so the int holds it.
int terminationRequestFd() {
  const HANDLE handle = requestHandle();
  return handle == nullptr ? -1 : static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

void drainTerminationRequests() {
  if (requestEvent != nullptr) ResetEvent(requestEvent);
}

void prepareTerminationWait() { requestHandle(); }

void waitForTerminationRequest() {
  const HANDLE handle = requestHandle();
  if (handle == nullptr) {
    // Without a handler the console's default ends the process on Ctrl+C anyway.
    Sleep(INFINITE);
  }
  WaitForSingleObject(handle, INFINITE);
}

// Winsock sockets and file handles have no per-process limit to raise.
void raiseOpenFileLimit() {}

}  // namespace velmora
