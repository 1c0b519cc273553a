/*
 * Checks the Qt message boxes behind QtDialogs. It covers the icon, title, text and single OK
 * button that each flag set gives, and the parent a box gets from setOwner. It also covers the
 * modeless form, which returns before the box is closed. showAndRead registers a handler with
 * test::whenBoxOpen that reads the open box into a SeenBox and clicks its first button, then calls
 * messageBox; that click is what lets the modal call return with its result.
 */
#include "gui/QtDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "GuiTestUtil.h"

namespace velmora {
namespace {

// What the handler saw of the box while it was open: buttons is a count, and buttonText is the
// label of the first button, empty when there is none.
struct SeenBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  int buttons = 0;
  QString buttonText;
  QWidget* parent = nullptr;
};

// The handler is set up before messageBox is called, because its click is what closes the box; the
// result goes out through the pointer and the recorded box through the return value.
SeenBox showAndRead(QtDialogs& dialogs, const std::string& text, const std::string& caption, unsigned flags,
                    int* result) {
  SeenBox seen;
  test::whenBoxOpen([](QMessageBox& box) { return box.isVisible(); },
                    [&seen](QMessageBox& box) {
                      seen.icon = box.icon();
                      seen.title = box.windowTitle();
                      seen.text = box.text();
                      seen.buttons = static_cast<int>(box.buttons().size());
                      seen.buttonText = box.buttons().isEmpty() ? QString() : box.buttons().front()->text();
                      seen.parent = box.parentWidget();
                      // Clicking the first button closes the box; in these tests it is the only
                      // button, OK.
                      box.buttons().front()->click();
                    });
  *result = dialogs.messageBox(text, caption, flags);
  return seen;
}

TEST(QtDialogs, IconCaptionAndOneOkButtonByFlags) {
  struct Case {
    const char* name;
    unsigned flags;
    const char* caption;
    QMessageBox::Icon icon;
  };
  // MB_ICONSTOP maps to Critical with or without MB_OK, MB_ICONINFORMATION to Information, and
  // MB_OK alone to no icon; the caption becomes the window title unchanged.
  const Case cases[] = {
      {"error box", MB_ICONSTOP, "Error", QMessageBox::Critical},
      {"application error box", MB_ICONSTOP | MB_OK, "Velmora", QMessageBox::Critical},
      {"information", MB_ICONINFORMATION, "Velmora", QMessageBox::Information},
      {"plain", MB_OK, "Velmora", QMessageBox::NoIcon},
  };
  QWidget owner;
  QtDialogs dialogs;
  dialogs.setOwner(&owner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = 0;
    // The text holds a CR LF pair, which the box shows as a single newline.
    const SeenBox seen = showAndRead(dialogs, "Kill Switch is now on!\r\nThere will be", c.caption, c.flags, &result);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.title, QString::fromLatin1(c.caption));
    EXPECT_EQ(seen.text, QStringLiteral("Kill Switch is now on!\nThere will be"));
    EXPECT_EQ(seen.buttons, 1);
    // Ampersands are removed before comparing, because a style may add a mnemonic marker to the
    // button label.
    EXPECT_EQ(QString(seen.buttonText).remove(QLatin1Char('&')), QStringLiteral("OK"));
    EXPECT_EQ(seen.parent, &owner) << "boxes are owned by the main window";
  }
}

// The owner is destroyed at the end of the inner block, before any box is opened, so the box has
// to come up with no parent rather than the destroyed widget.
TEST(QtDialogs, ABoxAfterItsOwnerIsGoneHasNoOwner) {
  QtDialogs dialogs;
  {
    QWidget owner;
    dialogs.setOwner(&owner);
  }
  int result = 0;
  const SeenBox seen = showAndRead(dialogs, "File not found.", "Velmora", MB_ICONSTOP, &result);
  EXPECT_EQ(seen.parent, nullptr);
  EXPECT_EQ(seen.text, QStringLiteral("File not found."));
}

// showModeless returns while the box is still open: the box is then found as a child of the owner,
// it is non-modal, and no modal widget is active.
TEST(QtDialogs, ModelessBoxReturnsAtOnceAndLeavesTheOwnerUsable) {
  QWidget owner;
  owner.show();
  QtDialogs dialogs;
  dialogs.setOwner(&owner);
  dialogs.showModeless("AppProfile\\openvpn.exe --config x doesn't exist.", "Velmora", MB_ICONSTOP | MB_OK);
  const auto boxes = owner.findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 1);
  // A QPointer becomes null when the box is deleted, which is how the test sees the box go away
  // after its button is clicked.
  QPointer<QMessageBox> box = boxes.front();
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(box->text(), QString("AppProfile\\openvpn.exe --config x doesn't exist."));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  box->buttons().front()->click();
  // Deletion after the click is deferred, so posted DeferredDelete events are delivered here
  // before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull());
}

}  // namespace
}  // namespace velmora
