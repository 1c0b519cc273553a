#pragma once
// The one owner of a Windows kernel handle: closed in the destructor, move-only. Both null and
// INVALID_HANDLE_VALUE count as no handle, since Windows functions return either on failure.

#include <windows.h>

#include "platform/UniqueResource.h"

namespace velmora {

struct HandleTraits {
  using Value = HANDLE;
  static HANDLE none() { return nullptr; }
  static bool valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

using UniqueHandle = UniqueResource<HandleTraits>;

}  // namespace velmora
