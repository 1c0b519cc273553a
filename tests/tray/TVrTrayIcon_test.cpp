/*
 * Drives TVrTrayIcon through a RecordingTray. The tray keeps each add, modify or delete call with
 * the data sent, and feeds mouse messages to the icon using its current pointer state. The fixture
 * wires every event handler and the popup menu to append a text line to events. Each test can then
 * compare the firing order and the tray calls as string vectors. The tests cover three areas: how
 * property setters turn into tray calls, what destruction does, and how each mouse message maps to
 * events, covering the enabled and LeftBtnPopup settings.
 */
#include "tray/TVrTrayIcon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/test/RecordingTray.h"
#include "tray/TrayMessages.h"

namespace velmora {
namespace {

using test::RecordingTray;

// Any op that is neither Add nor Modify prints as delete. The form is "op icon=<path> tip=<tip>",
// so a failed comparison reads as a list of calls.
std::string describe(const test::RecordedTrayCall& c) {
  const char* op = c.op == TrayOp::Add ? "add" : c.op == TrayOp::Modify ? "modify" : "delete";
  return std::string(op) + " icon=" + c.data.iconPath + " tip=" + c.data.tip;
}

std::vector<std::string> describe(const std::vector<test::RecordedTrayCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(describe(c));
  return out;
}

// "?" is reached only for a value outside the three listed buttons.
const char* buttonName(TMouseButton b) {
  switch (b) {
    case TMouseButton::mbLeft: return "left";
    case TMouseButton::mbRight: return "right";
    case TMouseButton::mbMiddle: return "middle";
  }
  return "?";
}

// Letters come in a fixed order: keys S, C, A, then the button as l, r or m. Ctrl with the left
// button gives "Cl"; no flags gives "", which is why a plain move prints "move  0,0" with two
// spaces.
std::string shiftName(TShiftState s) {
  std::string out;
  if (s.contains(ssShift)) out += "S";
  if (s.contains(ssCtrl)) out += "C";
  if (s.contains(ssAlt)) out += "A";
  if (s.contains(ssLeft)) out += "l";
  if (s.contains(ssRight)) out += "r";
  if (s.contains(ssMiddle)) out += "m";
  return out;
}

// A component with every event recorded, in the order the events fire.
class TrayIconTest : public ::testing::Test {
 protected:
  TrayIconTest() : icon(std::make_unique<TVrTrayIcon>(tray)) {
    TVrTrayIcon& i = *icon;
    i.OnClick = [this](TVrComponent& sender) { record("click", sender); };
    i.OnDblClick = [this](TVrComponent& sender) { record("dblclick", sender); };
    // Press and release lines read "down|up <button> <flags> x,y", taking the coordinates the icon
    // passes.
    i.OnMouseDown = [this](TVrComponent& sender, TMouseButton b, TShiftState s, int x, int y) {
      record(std::string("down ") + buttonName(b) + " " + shiftName(s) + " " + std::to_string(x) + "," +
                 std::to_string(y),
             sender);
    };
    i.OnMouseUp = [this](TVrComponent& sender, TMouseButton b, TShiftState s, int x, int y) {
      record(std::string("up ") + buttonName(b) + " " + shiftName(s) + " " + std::to_string(x) + "," +
                 std::to_string(y),
             sender);
    };
    i.OnMouseMove = [this](TVrComponent& sender, TShiftState s, int x, int y) {
      record("move " + shiftName(s) + " " + std::to_string(x) + "," + std::to_string(y), sender);
    };
    // A menu opened at 0,0 records plain "menu", so cases with the default pointer show no
    // coordinates.
    i.setPopupMenu([this](int x, int y) {
      events.push_back(x == 0 && y == 0 ? std::string("menu") : "menu " + std::to_string(x) + "," + std::to_string(y));
    });
  }

  void record(std::string event, TVrComponent& sender) {
    // Each handler must receive the component itself as sender.
    EXPECT_EQ(&sender, static_cast<TVrComponent*>(icon.get())) << "the component is the sender";
    events.push_back(std::move(event));
  }

  // The window's stored properties, in their stored order.
  void loadStoredProperties() {
    // Traced from the defaults: setIcon alone makes no call while hidden. setVisible(true) adds
    // with an empty tip, and setHint modifies with the tip still empty because ShowHint is off.
    // setShowHint(true) then modifies with tip "Velmora", giving three calls.
    icon->setIcon("network-vpn");
    icon->setVisible(true);
    icon->setHint("Velmora");
    icon->setShowHint(true);
  }

  // Each message is delivered with whatever tray.pointer holds at that moment.
  void send(std::initializer_list<unsigned> messages) {
    for (unsigned m : messages) tray.sendMouse(m);
  }

  // tray is declared before icon, so it is built first and destroyed last. The icon's destructor
  // therefore records its delete into a live tray.
  RecordingTray tray;
  std::vector<std::string> events;
  std::unique_ptr<TVrTrayIcon> icon;
};

TEST_F(TrayIconTest, DefaultsAndVersion) {
  EXPECT_EQ(icon->Version(), "1.3");
  EXPECT_EQ(icon->Icon(), "");
  EXPECT_FALSE(icon->Visible());
  EXPECT_TRUE(icon->Enabled());
  EXPECT_EQ(icon->Hint(), "");
  EXPECT_FALSE(icon->ShowHint());
  EXPECT_FALSE(icon->HideTaskBtn());
  EXPECT_FALSE(icon->LeftBtnPopup());
  // Constructing the component with its defaults makes no tray call.
  EXPECT_TRUE(tray.calls.empty()) << "nothing is shown before the properties are loaded";
}

TEST_F(TrayIconTest, LoadingStoredPropertiesAddsThenModifiesTwice) {
  loadStoredProperties();
  EXPECT_EQ(describe(tray.calls), (std::vector<std::string>{
                                      "add icon=network-vpn tip=",
                                      "modify icon=network-vpn tip=",
                                      "modify icon=network-vpn tip=Velmora",
                                  }));
  // Every call carries the same callback message value.
  for (const auto& c : tray.calls) EXPECT_EQ(c.data.callbackMessage, 0x444U);
}

TEST_F(TrayIconTest, NothingIsShownWhileTheIconIsEmpty) {
  icon->setVisible(true);
  icon->setHint("Velmora");
  icon->setShowHint(true);
  // A visible icon with an empty path is never added. The first path then yields a single add with
  // the tip already filled in.
  EXPECT_TRUE(tray.calls.empty());
  icon->setIcon("/usr/share/icons/velmora.png");
  EXPECT_EQ(describe(tray.calls), (std::vector<std::string>{"add icon=/usr/share/icons/velmora.png tip=Velmora"}));
}

TEST_F(TrayIconTest, EveryIconAssignmentUpdatesTheArea) {
  loadStoredProperties();
  tray.calls.clear();
  icon->setIcon("network-vpn-acquiring");
  // Unlike the equal values in EqualValuesChangeNothing, assigning the same icon twice still sends
  // two modifies.
  icon->setIcon("network-vpn-acquiring");
  EXPECT_EQ(describe(tray.calls), (std::vector<std::string>{
                                      "modify icon=network-vpn-acquiring tip=Velmora",
                                      "modify icon=network-vpn-acquiring tip=Velmora",
                                  }));
}

TEST_F(TrayIconTest, TipHoldsAtMost63Characters) {
  struct Case {
    const char* name;
    std::string hint;
    std::string tip;
  };
  const std::string s63(63, 'a');
  // Hints of 64 or 300 characters cut to the first 63. An embedded zero byte ends the tip at
  // "Vel", while Hint() still returns all 8 bytes.
  const Case cases[] = {
      {"short", "Velmora VPN", "Velmora VPN"},
      {"62", std::string(62, 'b'), std::string(62, 'b')},
      {"63", s63, s63},
      {"64", s63 + "Z", s63},
      {"300", s63 + std::string(237, 'Z'), s63},
      {"zero inside", std::string("Vel\0mora", 8), "Vel"},
  };
  loadStoredProperties();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tray.calls.clear();
    icon->setHint(c.hint);
    // Each setHint on a shown icon yields exactly one Modify.
    ASSERT_EQ(tray.calls.size(), 1U);
    EXPECT_EQ(tray.calls[0].op, TrayOp::Modify);
    EXPECT_EQ(tray.calls[0].data.tip, c.tip);
    EXPECT_EQ(icon->Hint(), c.hint) << "the property keeps the whole hint";
  }
}

TEST_F(TrayIconTest, ShowHintOffRemovesTheTipAndOnRestoresIt) {
  loadStoredProperties();
  // A 70-character hint shows as 63 'h' once the tip is restored.
  icon->setHint(std::string(70, 'h'));
  tray.calls.clear();
  icon->setShowHint(false);
  // The repeated false is an equal value and sends nothing, so only two calls appear.
  icon->setShowHint(false);
  icon->setShowHint(true);
  EXPECT_EQ(describe(tray.calls), (std::vector<std::string>{
                                      "modify icon=network-vpn tip=",
                                      "modify icon=network-vpn tip=" + std::string(63, 'h'),
                                  }));
}

TEST_F(TrayIconTest, EmptyHintGivesNoTip) {
  loadStoredProperties();
  tray.calls.clear();
  // An empty hint still sends a modify, with an empty tip.
  icon->setHint("");
  EXPECT_EQ(describe(tray.calls), (std::vector<std::string>{"modify icon=network-vpn tip="}));
}

TEST_F(TrayIconTest, EqualValuesChangeNothing) {
  loadStoredProperties();
  tray.calls.clear();
  icon->setVisible(true);
  icon->setHint("Velmora");
  icon->setShowHint(true);
  EXPECT_TRUE(tray.calls.empty());
}

TEST_F(TrayIconTest, VisibleOffDeletesAndOnAddsAgain) {
  loadStoredProperties();
  tray.calls.clear();
  icon->setVisible(false);
  // While the icon is deleted the new hint sends nothing, but it is carried into the re-add.
  icon->setHint("Hidden meanwhile");  // nothing to modify while the icon is out
  icon->setVisible(true);
  EXPECT_EQ(describe(tray.calls), (std::vector<std::string>{
                                      "delete icon=network-vpn tip=Velmora",
                                      "add icon=network-vpn tip=Hidden meanwhile",
                                  }));
}

TEST_F(TrayIconTest, DestructionRemovesTheIconAndDetachesFromTheFacility) {
  loadStoredProperties();
  tray.calls.clear();
  // Destroying a shown icon sends its delete. Messages sent afterwards must fire nothing, so the
  // component has left the tray.
  icon.reset();
  EXPECT_EQ(describe(tray.calls), (std::vector<std::string>{"delete icon=network-vpn tip=Velmora"}));
  tray.sendMouse(WM_LBUTTONDOWN);  // must not reach the destroyed component
  tray.sendMouse(WM_LBUTTONUP);
  EXPECT_TRUE(events.empty());
}

TEST_F(TrayIconTest, DestructionOfAHiddenIconCallsNothing) {
  loadStoredProperties();
  icon->setVisible(false);
  tray.calls.clear();
  // A hidden icon was already deleted, so destruction sends no second delete.
  icon.reset();
  EXPECT_TRUE(tray.calls.empty());
}

TEST_F(TrayIconTest, MouseMessagesFireTheirEvents) {
  struct Case {
    const char* name;
    std::vector<unsigned> messages;
    std::vector<std::string> events;
  };
  // Click fires on the left release after a press, ahead of the up event. The right button opens
  // the menu in its place, and the middle button gives no click. A double-click message fires only
  // dblclick, and unlisted messages fire nothing.
  const Case cases[] = {
      {"move", {WM_MOUSEMOVE}, {"move  0,0"}},
      {"left click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {"down left l 0,0", "click", "up left l 0,0"}},
      {"left double click",
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
       {"down left l 0,0", "click", "up left l 0,0", "dblclick", "up left l 0,0"}},
      {"left release without press", {WM_LBUTTONUP}, {"up left l 0,0"}},
      {"right click", {WM_RBUTTONDOWN, WM_RBUTTONUP}, {"down right r 0,0", "menu", "up right r 0,0"}},
      {"right double click", {WM_RBUTTONDBLCLK}, {"dblclick"}},
      {"middle click", {WM_MBUTTONDOWN, WM_MBUTTONUP}, {"down middle m 0,0", "up middle m 0,0"}},
      {"middle double click", {WM_MBUTTONDBLCLK}, {"dblclick"}},
      {"other messages", {0x0, 0x20A, 0x443, 0x444}, {}},
  };
  loadStoredProperties();
  // All cases share one icon; only events is cleared between them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    for (unsigned m : c.messages) tray.sendMouse(m);
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(TrayIconTest, EventsCarryThePointerAndTheModifierKeysReadWhenHandled) {
  struct Case {
    const char* name;
    TrayPointerState pointer;
    std::vector<unsigned> messages;
    std::vector<std::string> events;
  };
  // The initialiser order is x, y, shift, ctrl, alt. Key flags come from the pointer, while the
  // button letter comes from the message.
  const Case cases[] = {
      {"move with shift", {640, 790, true, false, false}, {WM_MOUSEMOVE}, {"move S 640,790"}},
      {"ctrl click", {12, 34, false, true, false}, {WM_LBUTTONDOWN, WM_LBUTTONUP},
       {"down left Cl 12,34", "click", "up left Cl 12,34"}},
      {"all keys, right button", {1, 2, true, true, true}, {WM_RBUTTONDOWN, WM_RBUTTONUP},
       {"down right SCAr 1,2", "menu 1,2", "up right SCAr 1,2"}},
      {"alt middle", {5, 6, false, false, true}, {WM_MBUTTONDOWN}, {"down middle Am 5,6"}},
  };
  loadStoredProperties();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    tray.pointer = c.pointer;
    for (unsigned m : c.messages) tray.sendMouse(m);
    EXPECT_EQ(events, c.events);
  }
  // Read at each message: a pointer that moved between press and release shows in the release.
  events.clear();
  // Only x and y are given, so the key flags are false.
  tray.pointer = {100, 200};
  tray.sendMouse(WM_LBUTTONDOWN);
  tray.pointer = {101, 203};
  tray.sendMouse(WM_LBUTTONUP);
  EXPECT_EQ(events, (std::vector<std::string>{"down left l 100,200", "click", "up left l 101,203"}));
}

TEST_F(TrayIconTest, ClickFiresOnceForOnePress) {
  loadStoredProperties();
  // The second release has no pending press, so it fires only its up event.
  send({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONUP});
  EXPECT_EQ(events, (std::vector<std::string>{"down left l 0,0", "click", "up left l 0,0", "up left l 0,0"}));
}

TEST_F(TrayIconTest, PressWhileDisabledLeavesNoPendingClick) {
  loadStoredProperties();
  // A press while disabled is dropped entirely, so the release after re-enabling fires up but no
  // click.
  icon->setEnabled(false);
  send({WM_LBUTTONDOWN});
  icon->setEnabled(true);
  send({WM_LBUTTONUP});
  EXPECT_EQ(events, (std::vector<std::string>{"up left l 0,0"}));
}

TEST_F(TrayIconTest, DisabledIconFiresNothingButStays) {
  loadStoredProperties();
  tray.calls.clear();
  icon->setEnabled(false);
  // While disabled, no message fires anything. The icon also sends no tray call and stays Visible.
  send({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN,
        WM_MBUTTONUP});
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(tray.calls.empty()) << "the icon is not removed";
  EXPECT_TRUE(icon->Visible());
}

TEST_F(TrayIconTest, LeftBtnPopupOpensTheMenuInsteadOfClick) {
  loadStoredProperties();
  // With LeftBtnPopup the left release opens the menu where a click would have fired.
  icon->setLeftBtnPopup(true);
  send({WM_LBUTTONDOWN, WM_LBUTTONUP});
  EXPECT_EQ(events, (std::vector<std::string>{"down left l 0,0", "menu", "up left l 0,0"}));
}

TEST_F(TrayIconTest, NoMenuAssignedOpensNothing) {
  loadStoredProperties();
  // With no menu, neither button opens anything. The left release also fires no click, because
  // LeftBtnPopup still takes the click's place.
  icon->setPopupMenu(nullptr);
  icon->setLeftBtnPopup(true);
  send({WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP});
  EXPECT_EQ(events, (std::vector<std::string>{"down right r 0,0", "down left l 0,0", "up left l 0,0"}));
}

TEST_F(TrayIconTest, UnassignedEventsAreSkipped) {
  loadStoredProperties();
  // Handlers set to null are skipped, and OnClick accepts a lambda that takes no sender.
  icon->OnMouseDown = nullptr;
  icon->OnMouseUp = nullptr;
  icon->OnDblClick = nullptr;
  int clicks = 0;
  icon->OnClick = [&clicks] { ++clicks; };  // a handler that needs no sender
  send({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
  // Only the first press and release count as a click. The double-click and the following release
  // fire nothing that is still assigned.
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace velmora
