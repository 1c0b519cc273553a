#include "gui/QtTrayFacility.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(QtTrayFacility, ActivationsArriveAsTheMouseMessagesInOrder) {
  struct Case {
    const char* name;
    QSystemTrayIcon::ActivationReason reason;
    std::vector<unsigned> messages;
  };
  const Case cases[] = {
      {"click", QSystemTrayIcon::Trigger, {0x201, 0x202}},
      {"double click", QSystemTrayIcon::DoubleClick, {0x201, 0x202, 0x203, 0x202}},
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

TEST(QtTrayFacility, AddModifyDeleteKeepTheIconState) {
  QtTrayFacility tray{QIcon()};
  TrayIconData data;
  data.tip = "Velmora";
  tray.notifyIcon(TrayOp::Modify, data);
  EXPECT_FALSE(tray.iconAdded()) << "nothing to modify before the icon is added";
  EXPECT_EQ(tray.current().tip, "");

  data.tip = "";
  tray.notifyIcon(TrayOp::Add, data);
  EXPECT_TRUE(tray.iconAdded());
  data.tip = "Velmora";
  tray.notifyIcon(TrayOp::Modify, data);
  EXPECT_EQ(tray.current().tip, "Velmora");
  // The test display has no system tray: the state is kept, nothing is shown.
  EXPECT_EQ(tray.shown(), QSystemTrayIcon::isSystemTrayAvailable());

  tray.notifyIcon(TrayOp::Delete, data);
  EXPECT_FALSE(tray.iconAdded());
  EXPECT_FALSE(tray.shown());
}

}  // namespace
}  // namespace velmora
