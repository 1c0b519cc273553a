#pragma once
// The main window on Qt: every control of the window model at its place. The controls of the
// initial view fill the client area; the memo and the server fields lie beyond it, inside a
// scroll area without scroll bars, reached by moving the keyboard focus to them.
// Hiding: where no tray shows the icon, a hidden window is minimised instead, so that it can
// always be brought back; restoring it from the task bar makes the model visible again. The view only mirrors TForm1 (refreshed, coalesced, after each
// change of the model) and raises the OnClick of the control the user touched (TForm1::click).
// UI thread only. The form must outlive the view.

#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/MemoMirror.h"
#include "app/TForm1.h"

class QPlainTextEdit;
class QScrollArea;
class QLabel;

namespace velmora {

inline constexpr int kClientWidth = 278;
inline constexpr int kClientHeight = 387;

class MainWindowView final : public QWidget {
 public:
  // quitApplication ends the application once the window has closed; empty: QCoreApplication::quit.
  explicit MainWindowView(TForm1& form, std::function<void()> quitApplication = nullptr, QWidget* parent = nullptr);
  ~MainWindowView() override;

  // Brings every widget in line with the model at once (normally queued after a change).
  void refreshNow();
  // Tells whether a tray shows the icon now; unset: the icon is taken to be shown.
  void setTrayShown(std::function<bool()> trayShown) { trayShown_ = std::move(trayShown); }
  // Makes the model visible and the window normal, raised and active (a second start asks this).
  void bringToFront();
  QScrollArea* scrollArea() const { return scroll_; }
  QWidget* content() const { return content_; }
  // The scroll content's rectangle of the control with this object name (e.g. "log").
  QRect controlRect(const QString& name) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildInitialView();
  void buildServerFields();
  void applyLook();
  QLabel* addCaption(QWidget* parent, const QString& text, const QRect& r);
  void addEdit(TEdit& model, QWidget* parent, const char* name, const QRect& r, bool password = false);
  void addLabel(TLabel& model, QWidget* parent, const char* name, const QRect& r, bool bold = false);
  void addButton(TButton& model, QWidget* parent, const char* name, const QRect& r);
  void addRadio(TRadioButton& model, QWidget* parent, const char* name, const QRect& r);
  void addSlider(TSlider& model, QWidget* parent, const char* name, const QRect& r);
  void scheduleRefresh();
  void syncMemo();
  void syncVisibility();

  TForm1& form_;
  std::function<void()> quitApplication_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  std::vector<std::function<void()>> syncs_;
  bool refreshQueued_ = false;
  bool shownOnce_ = false;
  bool appliedVisible_ = true;  // the model's visibility the window last followed
  std::function<bool()> trayShown_;
  MemoMirror memoMirror_;
};

}  // namespace velmora
