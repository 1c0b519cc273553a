#pragma once
// The one button that starts and ends a tunnel session.

#include <string>

#include "app/Teardown.h"

namespace velmora {

class TDosCommand;
class TForm1;

inline constexpr const char* kPreTunnelStartingLine = "Velmora-V2RAY>_ XRay Is Starting...";

// Saves the settings, then disconnects a running session or connects a new one.
void btn_startClick(TForm1& form);  // NOLINT(readability-identifier-naming)
void Connect(TForm1& form);         // NOLINT(readability-identifier-naming)
void Disconnect(TForm1& form);      // NOLINT(readability-identifier-naming)

}  // namespace velmora
