#pragma once
// The main window on Qt: every control of the window model at its place, inside a scroll area
// whose extent covers them all. The view only mirrors TForm1 (refreshed, coalesced, after each
// change of the model) and raises the OnClick of the control the user touched (TForm1::click).
// UI thread only. The form must outlive the view.

#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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
  QScrollArea* scrollArea() const { return scroll_; }
  QWidget* content() const { return content_; }
  // The scroll content's rectangle of the control with this object name (e.g. "log").
  QRect controlRect(const QString& name) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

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
  // What the memo shows of the model's lines.
  bool memoDirty_ = true;
  std::size_t memoShown_ = 0;
  std::string memoFirst_;
  std::string memoLast_;
};

}  // namespace velmora
