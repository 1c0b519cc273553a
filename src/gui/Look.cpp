/*
 * Sets the application-wide look in a fixed order: the Fusion style, then the dark palette from
 * clientPalette, then a Calibri font at a pixel size, and last the style sheet, whose rules paint
 * the widget kinds they name over the palette. Carlito stands in for Calibri where Calibri is not
 * found. All of it is global, so it applies to every window and box created afterwards.
 */
#include "gui/Look.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>

namespace velmora {

namespace {

// Widgets are named by kind, so a box made by anyone (Qt's own included) looks like the window.
constexpr const char* kStyleSheet = R"(
QWidget#content, QDialog, QMessageBox { background: #1E2126; }
QLabel { color: #DADDE2; }
QLabel:disabled { color: #A6ACB4; }
QGroupBox { color: #DADDE2; border: 1px solid #4A5058; border-radius: 4px; margin-top: 7px; }
QGroupBox:disabled { color: #A6ACB4; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px; top: 0px; padding: 0 3px;
  background: #1E2126; }
QLineEdit, QComboBox, QPlainTextEdit {
  color: #EFEFEF; background: #333333; border: 1px solid #5A616B; border-radius: 2px;
  selection-background-color: #2F6DB5; selection-color: #FFFFFF;
}
QLineEdit { padding: 0 3px; lineedit-password-character: 42; }
QLineEdit:disabled, QComboBox:disabled, QPlainTextEdit:disabled { color: #B4B4B4; border-color: #454A52; }
QComboBox { padding: 0 4px; }
QComboBox QAbstractItemView { color: #EFEFEF; background: #333333; border: 1px solid #5A616B;
  selection-background-color: #2F6DB5; selection-color: #FFFFFF; outline: 0; }
QPushButton { color: #F2F4F7; background: #2C5C91; border: 1px solid #4A80BC; border-radius: 3px;
  padding: 0 6px; min-height: 21px; }
QPushButton:hover { background: #3469A3; }
QPushButton:pressed { background: #244C78; }
QPushButton:default { border-color: #7FB2E8; }
QPushButton:disabled { color: #B8BCC2; background: #2B3038; border-color: #454A52; }
QMessageBox QPushButton { min-width: 64px; }
QRadioButton { color: #DADDE2; spacing: 4px; }
QRadioButton:disabled { color: #A6ACB4; }
QScrollArea { border: none; background: #1E2126; }
QToolTip { color: #1E2126; background: #F2F4F7; border: 1px solid #5A616B; }
)";

QPalette clientPalette() {
  QPalette p;
  // Active and Inactive get the same colour, so a window that loses focus keeps its look; Disabled
  // takes its own colour.
  auto both = [&p](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
    p.setColor(QPalette::Active, role, active);
    p.setColor(QPalette::Inactive, role, active);
    p.setColor(QPalette::Disabled, role, disabled);
  };
  // Colours shared with the widgets come from the look constants, and the rest are set here.
  // Window also serves as tooltip text on the light tooltip base, matching the style sheet's
  // dark-on-light QToolTip rule.
  both(QPalette::Window, look::kWindow, look::kWindow);
  both(QPalette::WindowText, look::kText, look::kDisabledText);
  both(QPalette::Base, look::kEditBase, look::kEditBase);
  both(QPalette::AlternateBase, QColor(0x2A, 0x2D, 0x33), QColor(0x2A, 0x2D, 0x33));
  both(QPalette::Text, look::kEditText, QColor(0xB4, 0xB4, 0xB4));
  both(QPalette::PlaceholderText, QColor(0xA6, 0xAC, 0xB4), QColor(0xA6, 0xAC, 0xB4));
  both(QPalette::Button, look::kButton, QColor(0x2B, 0x30, 0x38));
  both(QPalette::ButtonText, look::kButtonText, QColor(0xB8, 0xBC, 0xC2));
  both(QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF));
  // A disabled highlight turns grey, so a selection in a disabled control does not look active.
  both(QPalette::Highlight, look::kHighlight, QColor(0x3A, 0x3F, 0x47));
  both(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF), QColor(0xD8, 0xDB, 0xE0));
  both(QPalette::ToolTipBase, QColor(0xF2, 0xF4, 0xF7), QColor(0xF2, 0xF4, 0xF7));
  both(QPalette::ToolTipText, look::kWindow, look::kWindow);
  both(QPalette::Link, QColor(0x7F, 0xB2, 0xE8), QColor(0xA6, 0xAC, 0xB4));
  both(QPalette::Light, QColor(0x4A, 0x50, 0x58), QColor(0x3A, 0x3F, 0x46));
  both(QPalette::Midlight, QColor(0x3B, 0x41, 0x49), QColor(0x30, 0x35, 0x3C));
  both(QPalette::Mid, QColor(0x2B, 0x30, 0x38), QColor(0x2B, 0x30, 0x38));
  both(QPalette::Dark, QColor(0x15, 0x17, 0x1B), QColor(0x15, 0x17, 0x1B));
  both(QPalette::Shadow, QColor(0x0A, 0x0B, 0x0D), QColor(0x0A, 0x0B, 0x0D));
  return p;
}

}  // namespace

void applyApplicationLook() {
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Fusion takes the desktop's palette as its standard one; ours replaces it everywhere.
  QApplication::setPalette(clientPalette());
  QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
  QFont font(QStringLiteral("Calibri"));
  // Pixel sizes, like the window's fixed client area: a larger font setting must not push the
  // controls out of it. A scaled screen (QT_SCALE_FACTOR, device pixel ratio) scales both alike.
  font.setPixelSize(13);
  // As the application font, it is the default for every widget that does not set its own.
  QApplication::setFont(font);
  // The sheet comes last and is read as Latin-1, which covers its ASCII text; the palette set
  // before it stays the base for anything its rules leave out.
  qApp->setStyleSheet(QString::fromLatin1(kStyleSheet));
}

}  // namespace velmora
