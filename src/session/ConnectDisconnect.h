#pragma once
// The one button that starts and ends a tunnel session.

#include <string>

namespace velmora {

class TDosCommand;
class TForm1;

inline constexpr const char* kPreTunnelStartingLine = "Velmora-V2RAY>_ XRay Is Starting...";

// Saves the settings, then disconnects a running session or connects a new one.
void btn_startClick(TForm1& form);  // NOLINT(readability-identifier-naming)
void Connect(TForm1& form);         // NOLINT(readability-identifier-naming)
void Disconnect(TForm1& form);      // NOLINT(readability-identifier-naming)

// Shared steps of the teardowns.
void stopRunners(TForm1& form);
void terminateDrivenPrograms();  // openvpn.exe, tapinstall.exe, openvpnserv2.exe, in this order
void endStreamingRelay(TForm1& form);
// The middle of a full teardown: runners stopped, driven programs ended, log cleared, relay ended.
void endSession(TForm1& form);

}  // namespace velmora
