/*
 * Tests how a location chosen in the host list becomes a server address and ports, and how
 * location names sort into groups. The host list's item index picks one of nine server slots.
 * selectServerForConnect copies that slot's host, UDP port and TCP port fields into ipvpn,
 * udpportvpn and tcpportvpn. selectServerForProxiedStart copies only the host and TCP port.
 * markSlots gives every slot field a text with its slot number, so each expectation shows which
 * slot was read. The last test checks the three text predicates (pre-tunnel start, connected
 * notice, policing) against exact, near-miss and combined location names.
 */
#include "session/ServerCatalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "support/FormHarness.h"

namespace velmora {
namespace {

// Each slot's fields get texts that name the slot, so a selection shows which slot it used.
void markSlots(TForm1& form) {
  // Slots are numbered 1 to 9, matching the numeric suffix of the form's per-slot fields.
  for (int n = 1; n <= 9; ++n) {
    const ServerSlot s = form.slot(n);
    s.host.setText("host" + std::to_string(n));
    s.udpPort.setText("u" + std::to_string(n));
    s.tcpPort.setText("t" + std::to_string(n));
  }
}

TEST(ServerCatalogue, SelectionForConnectUsesEachLocationsSlot) {
  // Maps each item index to its slot number. For example, index 2 uses slot 5, so the expected
  // values are "host5", "u5" and "t5". Indices 4 and 6 both use slot 3.
  const int slotOf[10] = {1, 2, 5, 4, 3, 9, 3, 7, 6, 8};
  for (int index = 0; index < 10; ++index) {
    SCOPED_TRACE(index);
    // Each index gets a fresh harness, so no port value left by an earlier selection can make a
    // wrong slot pass.
    test::FormHarness t;
    markSlots(t.form);
    t.form.host.setItemIndex(index);
    selectServerForConnect(t.form);
    const std::string n = std::to_string(slotOf[index]);
    EXPECT_EQ(t.form.ipvpn, "host" + n);
    EXPECT_EQ(t.form.udpportvpn, "u" + n);
    EXPECT_EQ(t.form.tcpportvpn, "t" + n);
  }
}

// markSlots is not called here, so the form's own slot data is read and the real host names and
// ports are checked.
TEST(ServerCatalogue, FormDataHostsMatchTheCatalogue) {
  test::FormHarness t;
  t.form.host.setItemIndex(6);  // "Netflix & Hulu USA" shares the Las Vegas server
  selectServerForConnect(t.form);
  EXPECT_EQ(t.form.ipvpn, "us-las.vpn.velmora.test");
  EXPECT_EQ(t.form.udpportvpn, "1194");
  EXPECT_EQ(t.form.tcpportvpn, "8000");
  t.form.host.setItemIndex(5);
  selectServerForConnect(t.form);
  EXPECT_EQ(t.form.ipvpn, "us-sjc.vpn.velmora.test");
}

// A new harness starts with no location selected. Connecting then takes slot 3's host but writes
// no ports, so they keep whatever the last selection left.
TEST(ServerCatalogue, NoLocationTakesSlot3AndKeepsThePorts) {
  test::FormHarness t;
  markSlots(t.form);
  selectServerForConnect(t.form);
  EXPECT_EQ(t.form.ipvpn, "host3");
  EXPECT_EQ(t.form.udpportvpn, "") << "empty before the first selection";
  EXPECT_EQ(t.form.tcpportvpn, "");

  // Index 0 (slot 1) sets all three values. Clearing the selection afterwards moves only the host
  // back to slot 3.
  t.form.host.setItemIndex(0);
  selectServerForConnect(t.form);
  t.form.host.setItemIndex(-1);
  selectServerForConnect(t.form);
  EXPECT_EQ(t.form.ipvpn, "host3");
  EXPECT_EQ(t.form.udpportvpn, "u1") << "the previous selection's ports stay";
  EXPECT_EQ(t.form.tcpportvpn, "t1");
}

// Index 1 reads slot 2, whose fields are edited after the first selection. The edits change
// nothing until a selection reads the fields again.
TEST(ServerCatalogue, ChangedFieldsTakeEffectAtTheNextSelection) {
  test::FormHarness t;
  t.form.host.setItemIndex(1);
  selectServerForConnect(t.form);
  t.form.txt_ipvpn2.setText("changed.example");
  t.form.txt_tcpportvpn2.setText("443");
  t.form.txt_udpportvpn2.setText("53");
  EXPECT_EQ(t.form.ipvpn, "nl-ams.vpn.velmora.test");
  selectServerForProxiedStart(t.form);
  EXPECT_EQ(t.form.ipvpn, "changed.example");
  EXPECT_EQ(t.form.tcpportvpn, "443");
  // The UDP port is still the one the connect selection copied from slot 2 before the edit.
  EXPECT_EQ(t.form.udpportvpn, "1194") << "the proxied start sets no UDP port";
}

// Unlike the connect selection, which falls back to slot 3, a proxied start with no selected
// location leaves both the host and the TCP port unchanged.
TEST(ServerCatalogue, ProxiedStartWithoutMatchKeepsEverything) {
  test::FormHarness t;
  markSlots(t.form);
  t.form.ipvpn = "kept";
  t.form.tcpportvpn = "kept-port";
  selectServerForProxiedStart(t.form);
  EXPECT_EQ(t.form.ipvpn, "kept");
  EXPECT_EQ(t.form.tcpportvpn, "kept-port");
}

TEST(ServerCatalogue, LocationGroups) {
  using N = ConnectedNotice;
  const struct {
    const char* location;
    bool preTunnel;
    ConnectedNotice notice;
    bool policed;
  } cases[] = {
      {"France - Paris", true, N::Plain, false},
      {"Netherlands - Amsterdam", true, N::Plain, false},
      {"Germany - Nuremberg", true, N::PeerToPeerWarning, true},
      {"United Kingdom - London", true, N::PeerToPeerWarning, true},
      {"United States - Las Vegas", true, N::PeerToPeerWarning, true},
      {"United States - San Jose", true, N::PeerToPeerWarning, true},
      {"Netflix & Hulu USA", true, N::Streaming, true},
      {"Canada - Ontario", true, N::PeerToPeerWarning, true},
      {"India - Mumbai", true, N::PeerToPeerWarning, true},
      {"Random Server (Extra)", true, N::PeerToPeerWarning, true},
      {"", false, N::None, false},
      // Substring tests are case-sensitive; the streaming location alone needs equality.
      {"france - paris", false, N::None, false},
      {"Netflix & Hulu USA ", true, N::None, true},
      {"Random", true, N::None, false},
      {"Germany and France", true, N::Plain, true},
  };
  // Each row checks all three predicates. The near-miss rows show that a trailing space loses only
  // the streaming notice. "Random" alone allows a pre-tunnel start but gets no notice and no
  // policing. A text naming two locations gets the plain notice and is still policed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(mayStartPreTunnel(c.location), c.preTunnel);
    EXPECT_EQ(connectedNoticeFor(c.location), c.notice);
    EXPECT_EQ(isPolicedLocation(c.location), c.policed);
  }
}

}  // namespace
}  // namespace velmora
