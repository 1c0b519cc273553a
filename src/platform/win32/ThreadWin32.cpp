#include <windows.h>

#include <process.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/ThreadState.h"

// Windows raises no signal for a send to a closed peer (the call reports the error by itself), so
// the body needs nothing held back.

namespace velmora {

namespace {

unsigned __stdcall runBody(void* arg) {
  static_cast<PlatformThread::State*>(arg)->enterAndRun();
  return 0;
}

}  // namespace

void startNativeThread(PlatformThread::State& state, std::size_t stackBytes) {
  // _beginthreadex, so that the C runtime is set up for the thread; the size is reserved, not
  // committed, as the system's default stack is.
  const std::uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), &runBody, &state,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  state.handle = reinterpret_cast<HANDLE>(handle);
}

void joinNativeThread(PlatformThread::State& state) {
  WaitForSingleObject(state.handle, INFINITE);
  CloseHandle(state.handle);
  state.handle = nullptr;
}

}  // namespace velmora
