#pragma once
// A dead tunnel is shown as dead: when OpenVPN's run on `titty` ends and neither the user
// (Disconnect, close) nor the client itself (a teardown, the pre-tunnel's start or restart, a
// replacing start) ended it, the session ends with "Not Connected" (red) and an error box that
// quotes OpenVPN's last error line; with the kill switch on it ends as a dropped tunnel does.
// An authentication failure and a missing adapter are left to the output watcher, which reports
// them with their own boxes at its next tick.
//
// Thread: both handlers run on the user-interface thread (titty's OnNewLine and OnTerminated).

#include <string>

namespace velmora {

class TForm1;

inline constexpr const char* kOpenVpnStoppedMessage = "OpenVPN has stopped and the VPN connection is down.";

void tittyNewLine(TForm1& form, const std::string& NewLine);  // NOLINT(readability-identifier-naming)
void tittyTerminated(TForm1& form);

// 2 for a line that reports an error or a refusal, 1 for one that names an error, else 0; the
// generic last words of a failed OpenVPN ("Exiting due to fatal error") rank 0.
int errorLineRank(const std::string& line);

}  // namespace velmora
