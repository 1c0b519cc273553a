#pragma once
// The line handlers of the two pre-tunnel runners: start OpenVPN through the local proxy once the
// pre-tunnel reports that it runs, and restart the pre-tunnel on its errors or on OpenVPN's resets.

#include <string>

namespace velmora {

class TForm1;

inline constexpr const char* kPreTunnelRestartedLine = "VelmoraV2Ray>_ XRay Started...";

void httpsvpnNewLine(TForm1& form, const std::string& NewLine);  // NOLINT(readability-identifier-naming)
void socksvpnNewLine(TForm1& form, const std::string& NewLine);  // NOLINT(readability-identifier-naming)

}  // namespace velmora
