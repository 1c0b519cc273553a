// The window fits its client area and every text is readable: measured from the pixels of the
// main window and of each kind of box, under the default look of the desktop and under a dark one.
// The same tests run once more with the screen scaled to 144 DPI (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QStyle>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "GuiTestUtil.h"
#include "gui/Look.h"
#include "gui/MainWindowView.h"
#include "gui/QtDialogs.h"
#include "gui/QtUiLoop.h"
#include "platform/test/FixedWindowList.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Turns one sRGB channel in 0..1 into linear light: dark values scale linearly and the rest follow
// a 2.4 power curve, so 0 gives 0 and 1 gives 1.
double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// Relative luminance from the linear channels, with green weighted most; white gives 1 and black
// gives 0.
double luminance(const QColor& c) {
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Result of measuring one area: the best contrast found, how many pixels come near it, and the two
// colours involved.
struct Measure {
  double ratio = 0;
  int inkPixels = 0;
  QColor ground;
  QColor ink;
};

// The ground is the commonest colour of the area, the ink the colour that stands out most from
// it; only a text drawn there gives a run of pixels at that contrast.
Measure measureText(const QImage& image, const QRect& logical) {
  // Controls are placed in logical pixels, but the grab is in device pixels. At a ratio of 1.5, a
  // 100 x 14 area at (10, 20) becomes 150 x 21 at (15, 30), clipped to the image.
  const qreal dpr = image.devicePixelRatio();
  const QRect r = QRect(QPoint(qRound(logical.left() * dpr), qRound(logical.top() * dpr)),
                        QSize(qRound(logical.width() * dpr), qRound(logical.height() * dpr)))
                      .intersected(image.rect());
  std::map<QRgb, int> counts;
  // Alpha is forced opaque, so one colour at different alpha values counts as a single colour.
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  Measure m;
  // An area wholly outside the image gives a zero ratio and no ink, which expectReadable then
  // fails.
  if (counts.empty()) return m;
  m.ground = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                               return a.second < b.second;
                             })->first);
  for (const auto& [rgb, n] : counts) {
    const double ratio = contrast(QColor::fromRgb(rgb), m.ground);
    if (ratio > m.ratio) {
      m.ratio = ratio;
      m.ink = QColor::fromRgb(rgb);
    }
  }
  // Pixels within 90 percent of the best ratio count as ink, so anti-aliased edges near the text
  // colour are included: with a best ratio of 10, every colour at 9 or above counts.
  for (const auto& [rgb, n] : counts)
    if (contrast(QColor::fromRgb(rgb), m.ground) >= m.ratio * 0.9) m.inkPixels += n;
  return m;
}

void report(const std::string& what, const Measure& m) {
  // Prints every measurement, passing or not, so the log of a run lists all ratios.
  std::printf("CONTRAST %-44s %5.2f : 1  (ink %s on %s, %d px)\n", what.c_str(), m.ratio,
              m.ink.name().toLatin1().constData(), m.ground.name().toLatin1().constData(), m.inkPixels);
}

void expectReadable(const std::string& what, const Measure& m) {
  report(what, m);
  // 4.5 to 1 is the lowest contrast accepted, and three ink pixels are the fewest that show any
  // text was drawn.
  EXPECT_GE(m.ratio, 4.5) << what << ": " << m.ink.name().toStdString() << " on " << m.ground.name().toStdString();
  EXPECT_GE(m.inkPixels, 3) << what << ": no text found";
}

// What a dark desktop theme hands to applications before they set their own look.
QPalette darkDesktopPalette() {
  // The two-colour constructor takes the button colour first, then the window colour; the text
  // roles are set light so they read on both.
  QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
  p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
  p.setColor(QPalette::Base, QColor(0x1A, 0x1A, 0x1A));
  return p;
}

std::string screenshotPath(const std::string& name) {
  std::filesystem::create_directories(VELMORA_SCREENSHOT_DIR);
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const char* dpi = std::getenv("QT_FONT_DPI");
  // QT_SCALE_FACTOR takes precedence over QT_FONT_DPI. With QT_SCALE_FACTOR=1.5, the name
  // look-dark_theme-idle becomes look-dark_theme-idle-scale1.5.png; with neither set there is no
  // suffix.
  std::string suffix = scale != nullptr ? std::string("-scale") + scale : dpi != nullptr ? std::string("-dpi") + dpi : "";
  return std::string(VELMORA_SCREENSHOT_DIR) + "/" + name + suffix + ".png";
}

// Runs each test under the theme named by its parameter; any value other than dark_theme gets the
// style's standard palette.
class WindowLook : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The desktop palette is set first and applyApplicationLook after it, so the test sees what
    // the application makes of that palette.
    if (std::string(GetParam()) == "dark_theme")
      QApplication::setPalette(darkDesktopPalette());
    else
      QApplication::setPalette(QApplication::style()->standardPalette());
    applyApplicationLook();
    view = std::make_unique<MainWindowView>(form, [] {});
    // Boxes opened through dialogs are owned by the view, as they are by the main window in the
    // application.
    dialogs.setOwner(view.get());
    view->show();
    // Pixels are only grabbed once the window is exposed; the short pump lets pending layout and
    // paint events run first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    test::pumpFor(50ms);
  }
  void TearDown() override {
    view.reset();
    applyApplicationLook();
  }

  QRect rectOf(const char* name) { return view->controlRect(QString::fromLatin1(name)); }

  QtUiLoop ui;
  QtDialogs dialogs;
  test::RecordingShell shell;
  test::FixedWindowList windows;
  test::RecordingTray tray;
  // Declared after the fakes it is built from, and before view, which SetUp creates from it.
  TForm1 form{FormServices{ui, dialogs, shell, windows, tray}};
  std::unique_ptr<MainWindowView> view;
};

TEST_P(WindowLook, EverythingFitsTheClientAreaWithoutScrollBars) {
  EXPECT_EQ(view->size(), QSize(kClientWidth, kClientHeight));
  QScrollArea* scroll = view->scrollArea();
  // A visible scroll bar, or a viewport smaller than the client size, would mean the content does
  // not fit.
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  EXPECT_EQ(scroll->viewport()->size(), QSize(kClientWidth, kClientHeight)) << "no room is taken from the view";

  const QRect client(0, 0, kClientWidth, kClientHeight);
  // Every text the initial view can show, in the widest state it can be in.
  form.host.setItemIndex(9);
  form.setStatus("No internet connection", clRed);
  form.btn_start.setCaption("Disconnect");
  // refreshNow pushes the form's new state into the widgets before they are measured.
  view->refreshNow();
  for (QWidget* w : view->content()->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    const QRect r(w->mapTo(view->content(), QPoint(0, 0)), w->size());
    // Widgets outside the client area, unnamed widgets and Qt's internal qt_ children are not
    // checked.
    if (!client.intersects(r) || name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(client.contains(r)) << "cut by the edge of the client area";
    const QFontMetrics fm = w->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_LE(fm.horizontalAdvance(label->text()), label->width());
      EXPECT_LE(fm.height(), label->height());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      // Buttons, group titles and lists must leave room beyond their text: 8 px across and 4 px
      // high for a button, 16 px for a group title, 30 px for a list.
      EXPECT_LE(fm.horizontalAdvance(button->text()) + 8, button->width());
      EXPECT_LE(fm.height() + 4, button->height());
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      // A radio button is checked against its own size hint rather than the width of its text
      // alone.
      EXPECT_LE(radio->sizeHint().width(), radio->width());
      EXPECT_LE(fm.height(), radio->height());
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      EXPECT_LE(fm.horizontalAdvance(group->title()) + 16, group->width());
    } else if (auto* list = qobject_cast<QComboBox*>(w)) {
      EXPECT_LE(fm.horizontalAdvance(list->currentText()) + 30, list->width());
    }
  }
}

TEST_P(WindowLook, MainWindowTextsAreReadable) {
  form.host.setItemIndex(0);
  // Runs once idle and once in the connecting state, where the status, the start button and the
  // session controls change.
  for (const bool session : {false, true}) {
    if (session) {
      form.setStatus("Connecting", clYellow);
      form.btn_start.setCaption("Disconnect");
      form.setSessionControlsForConnect();
    }
    view->refreshNow();
    test::pumpFor(50ms);
    const QImage shot = view->grab().toImage();
    // Each state is saved as a screenshot named by theme and state, plus the scale suffix.
    shot.save(QString::fromStdString(screenshotPath(std::string("look-") + GetParam() + (session ? "-session" : "-idle"))));
    const std::string state = std::string(GetParam()) + (session ? " session " : " idle ");
    struct Area {
      const char* control;
      QMargins inset;  // the part of the control that holds its text
    };
    const Area areas[] = {
        {"sLabel11", {}},         {"killswitchtxt", {}},   {"netflix_modes", {}}, {"sLabel5", {}},
        {"status", {}},           {"btn_start", {3, 3, 3, 3}}, {"sButton2", {3, 3, 3, 3}}, {"sButton1", {3, 3, 3, 3}},
        {"txt_user", {3, 3, 3, 3}}, {"host", {3, 3, 22, 3}}, {"udp", {18, 0, 0, 0}},   {"stcp", {18, 0, 0, 0}},
        {"mode2", {18, 0, 0, 0}}, {"killswitch", {}},
    };
    for (const Area& a : areas) {
      SCOPED_TRACE(a.control);
      // The inset trims each control so that the measured area holds mostly its text on its
      // ground.
      expectReadable(state + a.control, measureText(shot, rectOf(a.control).marginsRemoved(a.inset)));
    }
    for (const char* group : {"sGroupBox3", "sGroupBox2", "sGroupBox1"}) {
      const QRect r = rectOf(group);
      // A group box title sits on the box's top edge, so a strip 130 px wide and 14 px high,
      // starting 8 px in, is measured instead of the whole box.
      expectReadable(state + group + " title", measureText(shot, QRect(r.left() + 8, r.top(), 130, 14)));
    }
  }
}

TEST_P(WindowLook, EachKindOfBoxIsReadable) {
  struct Case {
    const char* kind;
    unsigned flags;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {"information", MB_ICONINFORMATION, "Velmora", "Your connection is now Secured"},
      {"warning", MB_ICONEXCLAMATION, "Velmora", "Velmora is already running."},
      {"error", MB_ICONSTOP, "Error", "Invalid Account Please Make Sure you Enter Correct Username And Password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Measure text, button;
    QImage shot;
    // The box is measured only once it is visible and exposed. The grab and the measurements
    // happen inside the handler, because the box is gone once messageBox returns.
    test::whenBoxOpen([](QMessageBox& box) { return box.isVisible() && QTest::qWaitForWindowExposed(&box, 1); },
                      [&](QMessageBox& box) {
                        test::pumpFor(50ms);
                        shot = box.grab().toImage();
                        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                        QAbstractButton* ok = box.buttons().value(0);
                        if (label != nullptr)
                          text = measureText(shot, QRect(label->mapTo(&box, QPoint(0, 0)), label->size()));
                        if (ok != nullptr)
                          button = measureText(shot, QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size()).adjusted(3, 3, -3, -3));
                        // done closes the box with Ok, which lets messageBox return.
                        box.done(QMessageBox::Ok);
                      });
    dialogs.messageBox(c.text, c.caption, c.flags);
    // A null shot means the handler never ran, so nothing else can be checked.
    ASSERT_FALSE(shot.isNull()) << "the box was not seen";
    shot.save(QString::fromStdString(screenshotPath(std::string("box-") + c.kind + "-" + GetParam())));
    expectReadable(std::string(GetParam()) + " " + c.kind + " box text", text);
    expectReadable(std::string(GetParam()) + " " + c.kind + " box button", button);
    // One palette: the box stands on the window's own ground.
    EXPECT_EQ(text.ground, look::kWindow);
  }
}

// Every WindowLook test runs twice, once for each theme name.
INSTANTIATE_TEST_SUITE_P(Themes, WindowLook, ::testing::Values("default_theme", "dark_theme"));

}  // namespace
}  // namespace velmora
