#pragma once
// The fixed phrases of the driven programs' output that the client acts on. All tests are
// case-sensitive substring tests on single-byte text.

#include <array>
#include <string_view>

#include "base/Ascii.h"

namespace velmora {

inline constexpr std::array<std::string_view, 2> kAuthFailurePhrases = {
    "soft,auth-failure] received, process exiting", "AUTH: Received control message: AUTH_FAILED"};

// The Windows phrase, and OpenVPN's own on a system where it cannot open a tun device.
inline constexpr std::array<std::string_view, 2> kMissingAdapterPhrases = {
    "There are no TAP-Windows adapters on this system.", "Cannot open TUN/TAP dev"};

inline constexpr std::string_view kReadFailurePhrase = "TCP port read failed on recv()";

inline constexpr std::array<std::string_view, 4> kRestartPhrases = {
    "Connection reset, restarting", "[server] Inactivity timeout (--ping-restart), restarting",
    "SIGUSR1[soft,connection-reset] received, process restarting", "TCP port read timeout expired"};

inline constexpr std::array<std::string_view, 2> kCompletionPhrases = {"Initialization Sequence Completed",
                                                                        "sequence completed"};

inline constexpr std::string_view kPreTunnelStartPhrase = "Xray 1.5.4 started";

inline constexpr std::array<std::string_view, 6> kPreTunnelErrorPhrases = {
    "error", "ERROR", "network error", "FATAL ERROR", "Server unexpectedly closed network connection",
    "Host does not exist"};

}  // namespace velmora
