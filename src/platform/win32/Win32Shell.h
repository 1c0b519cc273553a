#pragma once
// The shell's execute operation on ShellExecuteW: the request goes to Windows as it is (verb,
// file, parameters, directory, show command), never waited for.

#include <windows.h>

#include "platform/Shell.h"

namespace velmora {

// Runs the request; returns ShellExecuteW's result (greater than 32 when the shell started it).
INT_PTR executeShellRequest(const ShellRequest& request, HWND owner);

class Win32Shell final : public Shell {
 public:
  // UI thread only. Owner of the shell's own error boxes for owned requests (null: none).
  void setOwner(HWND owner) { owner_ = owner; }
  void execute(const ShellRequest& request) override;

 private:
  HWND owner_ = nullptr;
};

}  // namespace velmora
