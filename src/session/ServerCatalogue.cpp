/*
 * Maps a location text to a server slot through an exact match in kLocations, and sorts locations
 * into groups with containsAny substring tests. The selection functions overwrite the form's
 * server fields from the slot's edit texts.
 */
#include "session/ServerCatalogue.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "app/FormData.h"
#include "app/TForm1.h"
#include "base/Ascii.h"

namespace velmora {

namespace {

// The streaming location is picked by its position in kLocations, so reordering that table changes
// which name this test matches.
constexpr std::string_view kStreamingLocation = kLocations[6].name;

const Location* exactMatch(const std::string& location) {
  // The first entry whose name equals the text exactly wins; comparison is case-sensitive.
  for (const Location& l : kLocations)
    if (location == l.name) return &l;
  return nullptr;
}

}  // namespace

void selectServerForConnect(TForm1& form) {
  form.ipvpn = form.txt_ipvpn3.Text();
  if (const Location* l = exactMatch(form.host.Text())) {
    const ServerSlot slot = form.slot(l->slot);
    form.ipvpn = slot.host.Text();
    form.tcpportvpn = slot.tcpPort.Text();
    form.udpportvpn = slot.udpPort.Text();
  }
}

void selectServerForProxiedStart(TForm1& form) {
  if (const Location* l = exactMatch(form.host.Text())) {
    const ServerSlot slot = form.slot(l->slot);
    form.ipvpn = slot.host.Text();
    form.tcpportvpn = slot.tcpPort.Text();
  }
}

bool mayStartPreTunnel(const std::string& location) {
  return containsAny(location, {"France", "Netherlands", "Germany", "United Kingdom", "United States",
                                "Netflix & Hulu USA", "Canada", "India", "Random"});
}

ConnectedNotice connectedNoticeFor(const std::string& location) {
  // The order of the tests decides overlaps: a text containing both "France" and "United States"
  // gets Plain.
  if (containsAny(location, {"France", "Netherlands"})) return ConnectedNotice::Plain;
  if (containsAny(location,
                  {"United States", "United Kingdom", "Germany", "India", "Canada", "Random Server (Extra)"}))
    return ConnectedNotice::PeerToPeerWarning;
  // This equality test runs only after both substring groups have missed.
  if (location == kStreamingLocation) return ConnectedNotice::Streaming;
  return ConnectedNotice::None;
}

bool isPolicedLocation(const std::string& location) {
  return containsAny(location, {"United States", "United Kingdom", "Germany", "Canada", "India",
                                "Netflix & Hulu USA", "Random Server (Extra)"});
}

}  // namespace velmora
