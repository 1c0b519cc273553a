#pragma once
// The OpenVPN output watcher: once a second it scans the whole log for OpenVPN's phrases and moves
// the status, shows the messages or tears the session down. Every action clears the log.

namespace velmora {

class TForm1;

inline constexpr const char* kAuthFailureMessage = "Invalid Account or Connection Limits Reached";
inline constexpr const char* kNoTapDriverMessage =
    " No Tap Driver Found!,\r\n Please install it first and after installing,\r\n PLEASE WAIT 3 MINUTES BEFORE,\r\n"
    " CONNECTING AGAIN";
inline constexpr const char* kSecuredMessage = "Your connection is now Secured";
inline constexpr const char* kSecuredPeerToPeerMessage =
    "Your connection is now Secured! however,\r\nTorreting and P2P is not allowed on this server \r\nWhen "
    "detected Client will auto exit and your\r\nconnection will be terminated,\r\nPLEASE BE DISCREET!";

void Timer1Timer(TForm1& form);  // NOLINT(readability-identifier-naming)

// The kill switch's reaction to a lost tunnel: release the addresses, end the session, "No
// internet connection".
void droppedTunnelTeardown(TForm1& form);

}  // namespace velmora
