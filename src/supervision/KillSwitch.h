#pragma once
// The kill switch slider's click handler. The slider reports the click before it flips, so the
// handler sees the state from before the user's action.

namespace velmora {

class TForm1;

inline constexpr const char* kKillSwitchNotice =
    "Kill Switch is now on!\r\nThere will be no autoreconnect if,\r\nyour connection dies.\r\n\r\n"
    "Once connected to the vpn,\r\nand your connection dies,\r\nto be able to turn it off and restore,\r\n"
    "your internet you must disconnect,\r\nthe vpn first or close the application.";

void killswitchClick(TForm1& form);  // NOLINT(readability-identifier-naming)

}  // namespace velmora
