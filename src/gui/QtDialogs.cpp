/*
 * Shows message boxes and beeps through Qt, or, when autoClose_ was set at construction, writes
 * each one to stderr and returns at once. Every box has a single OK button and plain text, so
 * messageBox answers IDOK in every case.
 */
#include "gui/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace velmora {

namespace {

QMessageBox::Icon iconFor(unsigned flags) {
  // Only the bits under the mask are compared, so the other flag bits never change the icon; an
  // unmatched value gets no icon.
  switch (flags & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

QString shownText(const std::string& text) {
  // The texts carry the platform's CR LF pairs; a Qt label breaks lines at LF alone.
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

void logBox(const std::string& text, const std::string& caption, unsigned flags) {
  // Flushing makes each line appear even if the process ends soon after.
  std::fprintf(stderr, "BOX %s|0x%X|%s\n", caption.c_str(), flags, escapeLineBreaks(text).c_str());
  std::fflush(stderr);
}

}  // namespace

QtDialogs::QtDialogs() : autoClose_(autoCloseBoxesRequested()) {}

int QtDialogs::messageBox(const std::string& text, const std::string& caption, unsigned flags) {
  if (autoClose_) {
    logBox(text, caption, flags);
    return IDOK;
  }
  // When the owner has been destroyed, the QPointer gives null and the box has no parent. exec
  // blocks in a nested event loop.
  QMessageBox box(iconFor(flags), QString::fromStdString(caption), shownText(text), QMessageBox::Ok, owner_.data());
  // Plain text shows any markup-like characters literally.
  box.setTextFormat(Qt::PlainText);
  box.exec();
  // Closing the box any other way is the same as its one button.
  return IDOK;
}

void QtDialogs::showModeless(const std::string& text, const std::string& caption, unsigned flags) {
  if (autoClose_) {
    logBox(text, caption, flags);
    return;
  }
  auto* box = new QMessageBox(iconFor(flags), QString::fromStdString(caption), shownText(text), QMessageBox::Ok,
                              owner_.data());
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::NonModal);
  // The box deletes itself when closed, because no pointer to it is kept.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

void QtDialogs::beep(unsigned type) {
  if (autoClose_) {
    std::fprintf(stderr, "BEEP 0x%X\n", type);
    std::fflush(stderr);
    return;
  }
  // The beep type is used only in the test log; Qt plays its single default beep.
  QApplication::beep();
}

}  // namespace velmora
