/*
 * Exercises QtTrayFacility. It turns Qt tray activations into numeric mouse messages for a single
 * handler, reports the pointer position and modifier keys, and keeps the icon's add, modify and
 * delete state. The second test passes the messages through a TVrTrayIcon to show the order of its
 * click events.
 */
#include "gui/QtTrayFacility.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <string>

#include "GuiTestUtil.h"
#include "tray/TVrTrayIcon.h"

namespace velmora {
namespace {

// Each reason yields its messages in order, and Unknown yields none. The list is cleared for each
// case, so a failure is reported against one reason.
TEST(QtTrayFacility, ActivationsArriveAsTheMouseMessagesInOrder) {
  struct Case {
    const char* name;
    QSystemTrayIcon::ActivationReason reason;
    std::vector<unsigned> messages;
  };
  const Case cases[] = {
      {"click", QSystemTrayIcon::Trigger, {0x201, 0x202}},
      {"double click (after the click of its first press)", QSystemTrayIcon::DoubleClick, {0x203, 0x202}},
      {"right click", QSystemTrayIcon::Context, {0x204, 0x205}},
      {"middle click", QSystemTrayIcon::MiddleClick, {0x207, 0x208}},
      {"unknown", QSystemTrayIcon::Unknown, {}},
  };
  QtTrayFacility tray{QIcon()};
  std::vector<unsigned> received;
  tray.setMouseHandler([&](unsigned m) { received.push_back(m); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    received.clear();
    tray.activate(c.reason);
    EXPECT_EQ(received, c.messages);
  }
}

// Qt reports a double click on the icon as a click on the first press, then a double click.
TEST(QtTrayFacility, ADoubleClickGivesOneClickBeforeTheDoubleClick) {
  QtTrayFacility tray{QIcon()};
  TVrTrayIcon icon(tray);
  std::vector<std::string> events;
  icon.OnClick = [&] { events.emplace_back("click"); };
  icon.OnDblClick = [&] { events.emplace_back("dblclick"); };
  icon.OnMouseDown = [&](TVrComponent&, TMouseButton, TShiftState, int, int) { events.emplace_back("down"); };
  icon.OnMouseUp = [&](TVrComponent&, TMouseButton, TShiftState, int, int) { events.emplace_back("up"); };
  tray.activate(QSystemTrayIcon::Trigger);
  tray.activate(QSystemTrayIcon::DoubleClick);
  // Trigger gives down, click, up; DoubleClick then gives dblclick and up with no down of its own,
  // so a double click shows exactly one click before it.
  EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "up", "dblclick", "up"}));
}

TEST(QtTrayFacility, PointerStateIsWhereThePointerIsNow) {
  QtTrayFacility tray{QIcon()};
  // Moving the pointer may only take effect after events are processed, and some displays ignore
  // it. The test therefore waits up to two seconds and skips if the pointer never arrives.
  QCursor::setPos(321, 123);
  if (!test::pumpUntil([] { return QCursor::pos() == QPoint(321, 123); }, std::chrono::seconds(2)))
    GTEST_SKIP() << "the display cannot move the pointer";
  const TrayPointerState at = tray.pointerState();
  EXPECT_EQ(at.x, 321);
  EXPECT_EQ(at.y, 123);
  EXPECT_FALSE(at.shift || at.ctrl || at.alt) << "no key is held";
}

TEST(QtTrayFacility, AddModifyDeleteKeepTheIconState) {
  QtTrayFacility tray{QIcon()};
  TrayIconData data;
  data.tip = "Velmora";
  // Modify before Add is ignored: the icon stays unadded and its tip stays empty.
  tray.notifyIcon(TrayOp::Modify, data);
  EXPECT_FALSE(tray.iconAdded()) << "nothing to modify before the icon is added";
  EXPECT_EQ(tray.current().tip, "");

  data.tip = "";
  // Add takes an empty tip, so the tip seen after the next Modify can only come from that Modify.
  tray.notifyIcon(TrayOp::Add, data);
  EXPECT_TRUE(tray.iconAdded());
  data.tip = "Velmora";
  tray.notifyIcon(TrayOp::Modify, data);
  EXPECT_EQ(tray.current().tip, "Velmora");
  // The test display has no system tray: the state is kept, nothing is shown.
  EXPECT_EQ(tray.shown(), QSystemTrayIcon::isSystemTrayAvailable());

  // Delete clears both the added state and the shown state.
  tray.notifyIcon(TrayOp::Delete, data);
  EXPECT_FALSE(tray.iconAdded());
  EXPECT_FALSE(tray.shown());
}

}  // namespace
}  // namespace velmora
