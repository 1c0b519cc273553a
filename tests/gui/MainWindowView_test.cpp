#include "gui/MainWindowView.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>
#include <filesystem>
#include <stdexcept>

#include "GuiTestUtil.h"
#include "app/WindowActions.h"
#include "gui/OnOffSlider.h"
#include "gui/QtUiLoop.h"
#include "gui/StatusLamp.h"
#include "platform/test/FixedWindowList.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// gtest builds a fresh fixture for every test, so each test starts from the form's initial state
// with empty recorders and call log.
class MainWindowViewTest : public ::testing::Test {
 protected:
  MainWindowViewTest() {
    // Handlers are set on the model before the view is built from it; each one logs its call so
    // tests can check what ran and in what order.
    form.btn_start.OnClick = [this] {
      calls.push_back("start");
      // ButtonsRunTheirHandlersAndErrorsGoToTheErrorBox expects this message in a stop box, with a
      // full stop added at the end.
      if (throwFromStart) throw std::runtime_error("Socket Error # 10048\r\nAddress already in use");
    };
    form.killswitch.OnClick = [this] {
      // Logs the model's slider state and the widget's state as they are while the handler runs,
      // so KillSwitchSliderRunsItsHandlerBeforeItFlips can show that both flip only after it
      // returns.
      calls.push_back(form.killswitch.SliderOn() ? "killswitch was on" : "killswitch was off");
      sliderShownInHandler = slider("killswitch")->isOn();
      if (throwFromKillSwitch) throw std::runtime_error("boom");
    };
    // These two buttons go through the program's own sButton1Click and sButton2Click, so hiding
    // and the update link follow the real paths.
    form.sButton1.OnClick = [this] { sButton1Click(form); };
    form.sButton2.OnClick = [this] { sButton2Click(form); };
    // The quit callback only counts; the close tests expect exactly one call.
    view = std::make_unique<MainWindowView>(form, [this] { ++quits; });
    view->show();
    // Waits until the window is exposed, so grabs, focus changes and mouse clicks act on a window
    // that is really shown.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }

  // Runs Qt's loop for 30 ms so the view's queued refresh can copy the model's state into the
  // widgets.
  void settle() { test::pumpFor(30ms); }

  template <typename W>
  W* get(const char* name) {
    // Searches the view's whole tree by object name; when a name is not found, the failure message
    // names it.
    auto* widget = view->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* edit(const char* name) { return get<QLineEdit>(name); }
  QRadioButton* radio(const char* name) { return get<QRadioButton>(name); }
  OnOffSlider* slider(const char* name) { return get<OnOffSlider>(name); }
  QPushButton* button(const char* name) { return get<QPushButton>(name); }

  QtUiLoop ui;
  test::RecordingDialogs dialogs;
  test::RecordingShell shell;
  test::FixedWindowList windows;
  test::RecordingTray tray;
  // Built from the services declared above it, so those members must stay declared before it.
  TForm1 form{FormServices{ui, dialogs, shell, windows, tray}};
  std::vector<std::string> calls;
  bool throwFromStart = false;
  bool throwFromKillSwitch = false;
  bool sliderShownInHandler = false;
  int quits = 0;
  // Declared last, so it is destroyed first, before the form and services it was built from.
  std::unique_ptr<MainWindowView> view;
};

// 31 names: nine server slots of host, UDP port and TCP port (27 fields) plus four proxy fields.
const char* const kServerAndProxyFields[] = {
    "txt_ipvpn",  "txt_udpportvpn",  "txt_tcpportvpn",  "txt_ipvpn2", "txt_udpportvpn2", "txt_tcpportvpn2",
    "txt_ipvpn3", "txt_udpportvpn3", "txt_tcpportvpn3", "txt_ipvpn4", "txt_udpportvpn4", "txt_tcpportvpn4",
    "txt_ipvpn5", "txt_udpportvpn5", "txt_tcpportvpn5", "txt_ipvpn6", "txt_udpportvpn6", "txt_tcpportvpn6",
    "txt_ipvpn7", "txt_udpportvpn7", "txt_tcpportvpn7", "txt_ipvpn8", "txt_udpportvpn8", "txt_tcpportvpn8",
    "txt_ipvpn9", "txt_udpportvpn9", "txt_tcpportvpn9", "sproxy",     "sport",           "http_proxy",
    "http_proxyport"};

TEST_F(MainWindowViewTest, CaptionFixedClientSizeAndCentredPlace) {
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Velmora -  Version 1.0.20"));
  EXPECT_EQ(view->size(), QSize(278, 387));
  EXPECT_EQ(view->minimumSize(), view->maximumSize()) << "no resizing";
  EXPECT_FALSE(view->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  const QRect desktop = view->screen()->geometry();
  // A tolerance of one pixel covers rounding when the difference between screen and window sizes
  // is odd.
  EXPECT_LE(std::abs(view->geometry().center().x() - desktop.center().x()), 1);
  EXPECT_LE(std::abs(view->geometry().center().y() - desktop.center().y()), 1);
}

TEST_F(MainWindowViewTest, ControlsStandAtTheirPlacesWithTheirFormTexts) {
  struct Case {
    const char* name;
    QRect rect;
  };
  // Rectangles are in content coordinates. The log's top at 394 is already below the
  // 387-pixel-high window, so it starts out of view.
  const Case cases[] = {
      {"sGroupBox3", {19, 61, 242, 85}}, {"sGroupBox2", {19, 147, 242, 42}}, {"sGroupBox1", {18, 190, 242, 108}},
      {"btn_start", {94, 304, 85, 26}},  {"shape1", {84, 334, 15, 15}},      {"sButton2", {78, 358, 117, 25}},
      {"sButton1", {219, 358, 53, 25}},  {"log", {11, 394, 255, 209}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view->controlRect(QString::fromLatin1(c.name)), c.rect);
  }
  EXPECT_EQ(view->controlRect("sLabel5").left(), 40);
  EXPECT_EQ(view->controlRect("status").left(), 102);
  // These controls must lie fully inside the 278 by 387 area shown at start.
  for (const char* inView : {"txt_user", "txt_pass", "host", "udp", "stcp", "killswitch", "mode3", "sButton1"}) {
    SCOPED_TRACE(inView);
    EXPECT_TRUE(QRect(0, 0, 278, 387).contains(view->controlRect(QString::fromLatin1(inView))));
  }

  EXPECT_EQ(get<QGroupBox>("sGroupBox3")->title(), QStringLiteral("Login and Server List"));
  EXPECT_EQ(edit("txt_user")->text(), QStringLiteral("Username"));
  EXPECT_EQ(edit("txt_pass")->text(), QStringLiteral("Password"));
  // The eight letters of "Password" show as eight asterisks, so the field echoes as a password
  // field.
  EXPECT_EQ(edit("txt_pass")->displayText(), QStringLiteral("********"));
  auto* host = get<QComboBox>("host");
  EXPECT_FALSE(host->isEditable());
  EXPECT_EQ(host->count(), 10);
  // The list holds ten servers, but none is chosen at start.
  EXPECT_EQ(host->currentIndex(), -1);
  EXPECT_EQ(host->view()->sizeHintForRow(0), 20);
  EXPECT_TRUE(radio("udp")->isChecked());
  EXPECT_TRUE(radio("mode1")->isChecked());
  EXPECT_EQ(radio("htcp")->text(), QStringLiteral("H+TCP3"));
  EXPECT_EQ(button("btn_start")->text(), QStringLiteral("Connect"));
  EXPECT_EQ(get<QLabel>("status")->text(), QStringLiteral("Idle"));
  EXPECT_TRUE(get<QLabel>("status")->font().bold());
  EXPECT_FALSE(get<QLabel>("sLabel11")->isEnabled());
  EXPECT_FALSE(slider("sliderdns")->isEnabled());
  EXPECT_FALSE(slider("killswitch")->isOn());
  EXPECT_EQ(edit("sport")->text(), QStringLiteral("58642"));
  EXPECT_EQ(edit("txt_udpportvpn9")->text(), QStringLiteral("1194"));
}

TEST_F(MainWindowViewTest, OffViewControlsAreReachedByTheFocusWithoutScrollBars) {
  const QRect extent = view->content()->rect();
  EXPECT_TRUE(extent.contains(view->controlRect("log")));
  for (const char* name : kServerAndProxyFields) {
    SCOPED_TRACE(name);
    const QRect r = view->controlRect(QString::fromLatin1(name));
    EXPECT_TRUE(extent.contains(r));
    // A left edge above 290 puts each field wholly to the right of the 278-wide window.
    EXPECT_GT(r.left(), 290) << "to the right of the initial view";
  }
  QScrollArea* scroll = view->scrollArea();
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  // The shown region is the viewport's size placed at the negated content position; content moved
  // to (-300, 0) would give a region starting at x 300.
  auto visible = [&] { return QRect(-view->content()->pos(), scroll->viewport()->size()); };
  EXPECT_EQ(visible(), QRect(0, 0, 278, 387));

  // The wheel does not move the view.
  QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(scroll->viewport(), &wheel);
  EXPECT_EQ(visible(), QRect(0, 0, 278, 387));

  // Tabbing into the last port field scrolls it into view; tabbing back to the window's own
  // controls brings the initial view back.
  view->activateWindow();
  // Key focus and Tab need an active window, so the test stops here if the window never becomes
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  edit("txt_udpportvpn9")->setFocus();
  QTest::keyClick(edit("txt_udpportvpn9"), Qt::Key_Tab);
  ASSERT_TRUE(edit("txt_tcpportvpn9")->hasFocus());
  EXPECT_TRUE(visible().contains(view->controlRect("txt_tcpportvpn9")));
  edit("txt_user")->setFocus();
  QTest::keyClick(edit("txt_user"), Qt::Key_Tab);
  ASSERT_TRUE(edit("txt_pass")->hasFocus());
  EXPECT_EQ(visible(), QRect(0, 0, 278, 387));
}

TEST_F(MainWindowViewTest, WithoutATrayHideMinimisesSoTheWindowIsNeverLost) {
  bool trayShown = false;
  // The callback is asked each time it is needed, so changing trayShown later changes the answer
  // with no further registration.
  view->setTrayShown([&] { return trayShown; });
  sButton1Click(form);
  settle();
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->isMinimized());
  VrTrayIcon1Click(form);
  settle();
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(view->isMinimized());

  trayShown = true;
  sButton1Click(form);
  settle();
  EXPECT_FALSE(view->isVisible()) << "with a tray the window hides";
  // The tray goes away while the window is hidden: the window comes back, minimised.
  trayShown = false;
  // There is no settle before the checks, so refreshNow applies the tray change at once.
  view->refreshNow();
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->isMinimized());
  // The window is on screen but minimised, and the model still counts it as not visible.
  EXPECT_FALSE(form.Visible());
  // Restored by the user from the task bar: the model follows, and the next Hide acts again.
  view->showNormal();
  settle();
  EXPECT_TRUE(form.Visible());
  sButton1Click(form);
  settle();
  EXPECT_TRUE(view->isMinimized());
}

TEST_F(MainWindowViewTest, BringToFrontShowsAHiddenOrMinimisedWindow) {
  sButton1Click(form);
  settle();
  ASSERT_FALSE(view->isVisible());
  // Starts from a hidden window; the second call below starts from a minimised one.
  view->bringToFront();
  settle();
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(view->isVisible());
  view->showMinimized();
  settle();
  view->bringToFront();
  settle();
  EXPECT_FALSE(view->isMinimized());
  EXPECT_TRUE(view->isVisible());
}

TEST_F(MainWindowViewTest, EditsListAndMemoAreLightOnDarkGrey) {
  form.log.Lines().Add("OpenVPN 2.6.3 x86_64-pc-linux-gnu");
  form.host.setItemIndex(0);
  settle();
  const QImage content = view->content()->grab().toImage();
  std::filesystem::create_directories(VELMORA_SCREENSHOT_DIR);
  // Saved only for a person to look at; nothing below reads the file.
  content.save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/velmora-content.png"));
  const QColor darkGrey(0x33, 0x33, 0x33);
  for (const char* name : {"txt_user", "host", "log", "txt_ipvpn9", "http_proxyport"}) {
    SCOPED_TRACE(name);
    const QRect r = view->controlRect(QString::fromLatin1(name));
    // Samples 20 pixels in from the right and 3 up from the bottom, away from the text at the
    // left, to read each control's background colour.
    EXPECT_EQ(content.pixelColor(r.right() - 20, r.bottom() - 3), darkGrey);
    bool lightText = false;
    // Searches the top-left 58 by 14 pixels of each control for any pixel with lightness above
    // 200, which is text drawn in a light colour.
    for (int x = r.left() + 2; x < r.left() + 60 && !lightText; ++x)
      for (int y = r.top() + 2; y < r.top() + 16 && !lightText; ++y)
        lightText = content.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(lightText);
  }
}

TEST_F(MainWindowViewTest, MirrorsStatusLampCaptionsAndSessionControls) {
  form.setStatus("Connecting", clYellow);
  form.btn_start.setCaption("Disconnect");
  form.setSessionControlsForConnect();
  EXPECT_EQ(get<QLabel>("status")->text(), QStringLiteral("Idle")) << "the refresh is queued, not immediate";
  settle();
  EXPECT_EQ(get<QLabel>("status")->text(), QStringLiteral("Connecting"));
  EXPECT_EQ(button("btn_start")->text(), QStringLiteral("Disconnect"));
  EXPECT_TRUE(button("btn_start")->isEnabled());
  const QImage lamp = get<StatusLamp>("shape1")->grab().toImage();
  EXPECT_EQ(lamp.pixelColor(7, 7), QColor(255, 255, 0)) << "0x00FFFF is yellow in the platform's colour form";
  // While connecting, the login, server choice, protocol, kill switch, mode and slots 1 to 7 are
  // disabled.
  for (const char* off : {"txt_user", "txt_pass", "host", "udp", "tcp", "htcp", "stcp", "killswitchtxt", "killswitch",
                          "netflix_modes", "mode1", "mode2", "mode3", "txt_ipvpn", "txt_udpportvpn7",
                          "txt_tcpportvpn7"}) {
    SCOPED_TRACE(off);
    EXPECT_FALSE(view->findChild<QWidget*>(QString::fromLatin1(off))->isEnabled());
  }
  // Slots 8 and 9, the proxy fields and both buttons stay enabled.
  for (const char* on : {"txt_ipvpn8", "txt_tcpportvpn9", "sproxy", "http_proxyport", "sButton1", "sButton2"}) {
    SCOPED_TRACE(on);
    EXPECT_TRUE(view->findChild<QWidget*>(QString::fromLatin1(on))->isEnabled());
  }

  form.setStatus("Not Connected", clRed);
  // Without the driver, only UDP and TCP remain selectable among the protocols.
  form.setSessionControlsForMissingTapDriver();
  settle();
  EXPECT_EQ(get<StatusLamp>("shape1")->grab().toImage().pixelColor(7, 7), QColor(255, 0, 0));
  EXPECT_TRUE(radio("udp")->isEnabled());
  EXPECT_TRUE(radio("tcp")->isEnabled());
  EXPECT_FALSE(radio("htcp")->isEnabled());
  EXPECT_FALSE(radio("stcp")->isEnabled());

  form.txt_ipvpn3.setText("198.18.8.3");
  form.host.setItemIndex(4);
  form.stcp.setChecked(true);
  form.mode3.setChecked(true);
  form.killswitch.setSliderOn(true);
  // The five model changes above reach the widgets together in one settle.
  settle();
  EXPECT_EQ(edit("txt_ipvpn3")->text(), QStringLiteral("198.18.8.3"));
  EXPECT_EQ(get<QComboBox>("host")->currentIndex(), 4);
  EXPECT_TRUE(radio("stcp")->isChecked());
  EXPECT_FALSE(radio("udp")->isChecked());
  EXPECT_TRUE(radio("mode3")->isChecked());
  EXPECT_FALSE(radio("mode1")->isChecked());
  EXPECT_TRUE(slider("killswitch")->isOn());
  EXPECT_EQ(slider("killswitch")->text(), QStringLiteral("On"));
}

TEST_F(MainWindowViewTest, UserInputReachesTheModel) {
  QLineEdit* user = edit("txt_user");
  user->selectAll();
  QTest::keyClicks(user, "alice");
  EXPECT_EQ(form.txt_user.Text(), "alice");
  QLineEdit* pass = edit("txt_pass");
  pass->selectAll();
  QTest::keyClicks(pass, "s3cret");
  EXPECT_EQ(form.txt_pass.Text(), "s3cret");

  auto* host = get<QComboBox>("host");
  host->setFocus();
  // The list starts with no entry chosen, so the first Down chooses index 0 and the second chooses
  // index 1.
  QTest::keyClick(host, Qt::Key_Down);
  QTest::keyClick(host, Qt::Key_Down);
  EXPECT_EQ(form.host.ItemIndex(), 1);
  EXPECT_EQ(form.host.Text(), form.host.Items()[1]);

  QTest::mouseClick(radio("htcp"), Qt::LeftButton);
  EXPECT_TRUE(form.htcp.Checked());
  EXPECT_FALSE(form.udp.Checked());
  // A second click on a checked radio button does not uncheck it.
  QTest::mouseClick(radio("htcp"), Qt::LeftButton);
  EXPECT_TRUE(form.htcp.Checked()) << "a click on the checked button leaves it checked";
  EXPECT_TRUE(radio("htcp")->isChecked());
  QTest::mouseClick(radio("mode2"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(form.mode2.Checked());
  EXPECT_FALSE(radio("mode1")->isChecked());

  // During a session the slot 8 and 9 and proxy fields stay editable.
  form.setSessionControlsForConnect();
  settle();
  QLineEdit* slot8 = edit("txt_ipvpn8");
  slot8->selectAll();
  QTest::keyClicks(slot8, "backup.example");
  EXPECT_EQ(form.txt_ipvpn8.Text(), "backup.example");
  // No selectAll here: the field is disabled after setSessionControlsForConnect, so the model
  // keeps "alice".
  QTest::keyClicks(edit("txt_user"), "x");
  EXPECT_EQ(form.txt_user.Text(), "alice") << "a disabled field takes no input";
}

TEST_F(MainWindowViewTest, ButtonsRunTheirHandlersAndErrorsGoToTheErrorBox) {
  QTest::mouseClick(button("btn_start"), Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"start"});

  throwFromStart = true;
  QTest::mouseClick(button("btn_start"), Qt::LeftButton);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  // The box text is the thrown message with a full stop added.
  EXPECT_EQ(dialogs.boxes[0].text, "Socket Error # 10048\r\nAddress already in use.");
  EXPECT_EQ(dialogs.boxes[0].caption, "Velmora");
  EXPECT_EQ(dialogs.boxes[0].flags, MB_ICONSTOP);

  form.btn_start.setEnabled(false);
  QTest::mouseClick(button("btn_start"), Qt::LeftButton);
  // The count stays at the two earlier clicks; the throwing one was logged before it threw.
  EXPECT_EQ(calls.size(), 2u) << "a disabled button runs nothing";

  QTest::mouseClick(button("sButton2"), Qt::LeftButton);
  ASSERT_EQ(shell.requests.size(), 1u);
  // sButton2 asks the shell to open the update page, shown normally.
  EXPECT_EQ(shell.requests[0], (ShellRequest{false, "Open", "https://www.velmora.test/update", "", "", SW_SHOWNORMAL}));

  QTest::mouseClick(button("sButton1"), Qt::LeftButton);
  // The model hides at once, but the window follows only after settle.
  EXPECT_FALSE(form.Visible());
  settle();
  EXPECT_FALSE(view->isVisible());
  form.setStatus("Connected", clGreen);
  VrTrayIcon1Click(form);
  settle();
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(get<QLabel>("status")->text(), QStringLiteral("Connected"));
  EXPECT_EQ(quits, 0) << "hiding ends nothing";
}

TEST_F(MainWindowViewTest, KillSwitchSliderRunsItsHandlerBeforeItFlips) {
  QTest::mouseClick(slider("killswitch"), Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"killswitch was off"});
  EXPECT_FALSE(sliderShownInHandler) << "the slider still shows the old state while the handler runs";
  // The model is on after the handler returns, and the widget follows after settle.
  EXPECT_TRUE(form.killswitch.SliderOn());
  settle();
  EXPECT_TRUE(slider("killswitch")->isOn());

  QTest::mouseClick(slider("killswitch"), Qt::LeftButton);
  EXPECT_EQ(calls.back(), "killswitch was on");
  EXPECT_FALSE(form.killswitch.SliderOn());

  throwFromKillSwitch = true;
  QTest::mouseClick(slider("killswitch"), Qt::LeftButton);
  // The thrown error went to the error box and the slider did not move.
  EXPECT_FALSE(form.killswitch.SliderOn()) << "a handler that failed leaves the slider where it was";
  EXPECT_EQ(dialogs.boxes.size(), 1u);

  QTest::mouseClick(slider("sliderdns"), Qt::LeftButton);
  EXPECT_FALSE(form.sliderdns.SliderOn());
  // sliderdns is disabled, so the click runs no handler; the count of 3 is the three kill switch
  // clicks.
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(MainWindowViewTest, MemoFollowsTheLogLines) {
  auto* memo = get<QPlainTextEdit>("log");
  EXPECT_TRUE(memo->isReadOnly());
  TStringList& lines = form.log.Lines();
  lines.Add("first");
  lines.Add("second");
  settle();
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("first\nsecond"));
  lines.Add("");
  lines.Add("Initialization Sequence Completed");
  settle();
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("first\nsecond\n\nInitialization Sequence Completed"));
  // Four blocks, counting the empty line.
  EXPECT_EQ(memo->blockCount(), 4);

  lines.Put(1, "changed");
  settle();
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("first\nchanged\n\nInitialization Sequence Completed"));
  // Replaced wholesale with the same number of lines plus one, the old lines must not survive.
  lines.SetText("a\r\nchanged2\r\nc\r\nd\r\ne");
  settle();
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("a\nchanged2\nc\nd\ne"));
  lines.Clear();
  settle();
  EXPECT_EQ(memo->toPlainText(), QString());
  for (int i = 0; i < 500; ++i) lines.Add("line " + std::to_string(i));
  settle();
  // All 500 lines are kept, in order.
  EXPECT_EQ(memo->blockCount(), 500);
  EXPECT_EQ(memo->document()->lastBlock().text(), QStringLiteral("line 499"));
}

TEST_F(MainWindowViewTest, CloseButtonRunsTheCloseHandlerOnceThenEndsTheApplication) {
  form.setStatus("No internet connection", clRed);
  view->close();
  EXPECT_TRUE(form.closed());
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(view->isVisible());
  ASSERT_EQ(shell.requests.size(), 1u) << "the close renews the addresses given up";
  // With the status "No internet connection", the close asks the shell to renew the addresses.
  EXPECT_EQ(shell.requests[0].parameters, "/C ipconfig/renew");
  // A second Close adds no shell request and no quit.
  form.Close();
  EXPECT_EQ(shell.requests.size(), 1u);
  EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowViewTest, ClosingTheModelClosesTheWindowEvenWhenHidden) {
  sButton1Click(form);
  settle();
  // A model Close while the window is hidden still quits once.
  form.Close();
  EXPECT_EQ(quits, 1);
  settle();
  EXPECT_FALSE(view->isVisible());
}

}  // namespace
}  // namespace velmora
