/*
 * Builds the requests that run ipconfig's release and renew through cmd.exe in a hidden window.
 */
#include "app/AddressCommands.h"

namespace velmora {

ShellRequest releaseCommand() { return {false, "", "cmd.exe", "/C ipconfig/release", "", SW_HIDE}; }

ShellRequest renewCommand() { return {false, "", "cmd.exe", "/C ipconfig/renew", "", SW_HIDE}; }

}  // namespace velmora
