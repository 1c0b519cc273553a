#pragma once
// Which server each location stands for, and the groups of locations the session treats alike.
// Selections copy the texts of a server slot into the form's ipvpn/udpportvpn/tcpportvpn; the
// group tests are case-sensitive substring tests on the location text (the streaming location
// alone is tested for equality). UI thread only.

#include <string>

namespace velmora {

class TForm1;

// ipvpn := slot 3's host, then the location that equals the selected text exactly sets ipvpn,
// tcpportvpn and udpportvpn from its slot. With no match the ports keep their values.
void selectServerForConnect(TForm1& form);
// The exact match alone, setting ipvpn and tcpportvpn only; with no match both keep their values.
void selectServerForProxiedStart(TForm1& form);

// The location text names a place where a pre-tunnel may start (false for the empty text).
bool mayStartPreTunnel(const std::string& location);

enum class ConnectedNotice { Plain, PeerToPeerWarning, Streaming, None };
// The message to show once connected to the location.
ConnectedNotice connectedNoticeFor(const std::string& location);

// The usage policy monitor watches this location.
bool isPolicedLocation(const std::string& location);

}  // namespace velmora
