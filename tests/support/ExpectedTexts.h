#pragma once
// The product's own texts as the tests expect them, written out here rather than taken from the
// code's constants, so that a typo in a constant fails a test.

namespace velmora::test {

inline constexpr char kExpectedSecured[] = "Your connection is now Secured";
inline constexpr char kExpectedSecuredPeerToPeer[] =
    "Your connection is now Secured! however,\r\nTorreting and P2P is not allowed on this server \r\nWhen "
    "detected Client will auto exit and your\r\nconnection will be terminated,\r\nPLEASE BE DISCREET!";
inline constexpr char kExpectedAuthFailure[] = "Invalid Account or Connection Limits Reached";
inline constexpr char kExpectedKillSwitchNotice[] =
    "Kill Switch is now on!\r\nThere will be no autoreconnect if,\r\nyour connection dies.\r\n\r\n"
    "Once connected to the vpn,\r\nand your connection dies,\r\nto be able to turn it off and restore,\r\n"
    "your internet you must disconnect,\r\nthe vpn first or close the application.";
inline constexpr char kExpectedStreamingNotice[] =
    "You can now watch Netflix and Hulu,\r\nIn order to access Neflix and Hulu\r\nYou have to set your browser "
    "proxy settings to\r\n\r\nProxy IP : 127.0.0.1\r\n\r\nProxy Port : 5555\r\n\r\nTorreting and P2P is not "
    "allowed on this server\r\n\r\nPLEASE BE DISCREET!";

}  // namespace velmora::test
