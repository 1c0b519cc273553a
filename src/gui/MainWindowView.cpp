/*
 * Builds the main window's widgets from the TForm1 model and keeps them in step with it. Each add
 * helper places one widget inside content_, routes user input back to the model only while that
 * model control is enabled, and appends a sync closure to syncs_. refreshNow runs every closure,
 * then the memo sync and the visibility sync. Each model change goes through scheduleRefresh,
 * which keeps at most one refreshNow queued at a time. Focus changes scroll the bar-less,
 * wheel-less scroll area so the focused control is wholly in view, or back to the origin for the
 * controls of the initial view.
 */
#include "gui/MainWindowView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <optional>

#include "gui/Artwork.h"
#include "gui/OnOffSlider.h"
#include "gui/StatusLamp.h"

namespace velmora {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A new widget of the given kind, named and placed like the model's control.
template <typename Widget>
Widget* placed(QWidget* parent, const char* name, const QRect& r) {
  auto* widget = new Widget(parent);
  // controlRect later finds widgets by this object name.
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(r);
  return widget;
}

// Mirrors a captioned control's caption and enabled state.
template <typename Widget, typename Model>
std::function<void()> captionSync(Widget* widget, const Model& model) {
  // The closure holds the model by reference and reads it afresh on every refresh, so the model
  // must outlive syncs_.
  return [widget, &model] {
    widget->setText(qs(model.Caption()));
    widget->setEnabled(model.Enabled());
  };
}

class Banner final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Repaints the whole banner on every paint event.
    paintBanner(p, rect());
  }
};

// The location list draws every item 20 pixels high.
class FixedHeightItems final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Keeps the style's width and fixes only the height, so a hint of 180×24 becomes 180×20.
    return {QStyledItemDelegate::sizeHint(option, index).width(), 20};
  }
};

// The off-view controls are reached by moving the focus to them; the wheel would only push the
// window's own controls out of sight.
class NoWheel final : public QObject {
 public:
  using QObject::QObject;
  // Returning true swallows each wheel event on the viewport; every other event passes on
  // unchanged.
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Wheel; }
};

}  // namespace

MainWindowView::MainWindowView(TForm1& form, std::function<void()> quitApplication, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      form_(form),
      quitApplication_(std::move(quitApplication)) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(QString::fromLatin1(kWindowCaption));
  setWindowIcon(applicationIcon());
  // The window never grows, so anything past 278×387 in content_ is reached only by scrolling.
  setFixedSize(kClientWidth, kClientHeight);

  scroll_ = new QScrollArea(this);
  scroll_->setGeometry(0, 0, kClientWidth, kClientHeight);
  // The whole client area is the initial view: no scroll bars take room from it.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The filter is parented to scroll_ and is deleted with it.
  scroll_->viewport()->installEventFilter(new NoWheel(scroll_));
  // content_ has no parent until setWidget hands it to the scroll area below.
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("content"));

  buildInitialView();
  buildServerFields();
  // applyLook must come after buildServerFields, because it sets memo_'s font and memo_ is null
  // until then.
  applyLook();

  // The extent covers every control, with a small margin past the farthest one.
  QRect extent;
  // Direct children are enough, because the controls inside a group box lie within that box's
  // geometry.
  for (QWidget* child : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    extent = extent.united(child->geometry());
  // With the farthest edit at right 645 and the memo at bottom 602, content_ becomes 654×611.
  content_->resize(extent.right() + 9, extent.bottom() + 9);
  scroll_->setWidget(content_);

  // Centres the window on its screen, so a 1920-pixel-wide desktop gives x = (1920 − 278) / 2 =
  // 821. With no screen the window keeps its place.
  if (QScreen* screen = this->screen()) {
    const QRect desktop = screen->geometry();
    move(desktop.left() + (desktop.width() - kClientWidth) / 2, desktop.top() + (desktop.height() - kClientHeight) / 2);
  }

  // The focus decides what the view shows: an off-view field is scrolled into sight, and any of
  // the window's own controls puts the initial view back in place.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Focus outside content_, such as in a message box, leaves the scroll position alone.
    if (now == nullptr || !content_->isAncestorOf(now)) return;
    // The rectangle is taken in content_ coordinates, so fields nested in group boxes are measured
    // correctly.
    const QRect r(now->mapTo(content_, QPoint(0, 0)), now->size());
    // A control that lies wholly inside the initial client area puts the view back exactly at the
    // origin.
    if (QRect(0, 0, kClientWidth, kClientHeight).contains(r)) {
      scroll_->horizontalScrollBar()->setValue(0);
      scroll_->verticalScrollBar()->setValue(0);
    } else {
      // The whole field, not only its text cursor (which is all Qt's own scrolling looks at).
      auto into = [](QScrollBar* bar, int low, int high, int seen) {
        constexpr int kMargin = 8;
        // The far edge is brought into view first and the near edge second, so the near edge wins
        // when a field is larger than the view. For the memo (rows 394 to 603, view 387 high), the
        // value becomes 603 + 8 − 387 = 224.
        if (high + kMargin > bar->value() + seen) bar->setValue(high + kMargin - seen);
        if (low - kMargin < bar->value()) bar->setValue(low - kMargin);
      };
      into(scroll_->horizontalScrollBar(), r.left(), r.right() + 1, scroll_->viewport()->width());
      into(scroll_->verticalScrollBar(), r.top(), r.bottom() + 1, scroll_->viewport()->height());
    }
  });

  form_.onChanged = [this] { scheduleRefresh(); };
  // The mirror learns of the change before the refresh is queued, and syncMemo then asks it what
  // to write.
  form_.log.Lines().setOnChange([this] {
    memoMirror_.markChanged();
    scheduleRefresh();
  });
  form_.onClosed = [this] {
    // Hides the window before quitting, through the callback if one was given, otherwise through
    // the event loop.
    hide();
    if (quitApplication_)
      quitApplication_();
    else
      QCoreApplication::quit();
  };
  // Fills every widget from the model before the window is first shown.
  refreshNow();
}

MainWindowView::~MainWindowView() {
  // The form outlives the view, so its callbacks are cleared here to stop them from reaching a
  // destroyed view.
  form_.onChanged = nullptr;
  form_.onClosed = nullptr;
  form_.log.Lines().setOnChange(nullptr);
}

void MainWindowView::buildInitialView() {
  auto* banner = new Banner(content_);
  banner->setObjectName(QStringLiteral("sImage1"));
  banner->setGeometry(0, 0, kClientWidth, 56);

  // Same as captionSync, except that a group box shows its caption through setTitle.
  auto group = [this](TLabel& model, const char* name, const QRect& r) {
    auto* box = new QGroupBox(content_);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(r);
    syncs_.push_back([box, &model] {
      box->setTitle(qs(model.Caption()));
      box->setEnabled(model.Enabled());
    });
    return box;
  };

  // The geometries of the controls inside a box are relative to that box.
  QGroupBox* login = group(form_.sGroupBox3, "sGroupBox3", {19, 61, 242, 85});
  addEdit(form_.txt_user, login, "txt_user", {9, 20, 108, 23});
  addEdit(form_.txt_pass, login, "txt_pass", {125, 20, 108, 23}, true);
  auto* host = new QComboBox(login);
  host->setObjectName(QStringLiteral("host"));
  host->setGeometry(9, 52, 224, 24);
  host->setEditable(false);
  host->setView(new QListView(host));
  host->setItemDelegate(new FixedHeightItems(host));
  // The item list is copied only once; the sync below mirrors only the index and the enabled
  // state.
  for (const std::string& item : form_.host.Items()) host->addItem(qs(item));
  // activated fires only on a user's choice, not on the sync's setCurrentIndex, so the model is
  // never written back in a loop.
  connect(host, &QComboBox::activated, this, [this](int index) {
    if (form_.host.Enabled()) form_.host.setItemIndex(index);
  });
  syncs_.push_back([this, host] {
    // The index is set only when it differs, which avoids needless change signals on each refresh.
    if (host->currentIndex() != form_.host.ItemIndex()) host->setCurrentIndex(form_.host.ItemIndex());
    host->setEnabled(form_.host.Enabled());
  });

  QGroupBox* protocol = group(form_.sGroupBox2, "sGroupBox2", {19, 147, 242, 42});
  addRadio(form_.udp, protocol, "udp", {10, 17, 50, 20});
  addRadio(form_.tcp, protocol, "tcp", {64, 17, 48, 20});
  addRadio(form_.htcp, protocol, "htcp", {114, 17, 64, 20});
  addRadio(form_.stcp, protocol, "stcp", {177, 17, 62, 20});

  QGroupBox* settings = group(form_.sGroupBox1, "sGroupBox1", {18, 190, 242, 108});
  addLabel(form_.sLabel11, settings, "sLabel11", {10, 18, 150, 22});
  addSlider(form_.sliderdns, settings, "sliderdns", {182, 19, 50, 20});
  addLabel(form_.killswitchtxt, settings, "killswitchtxt", {10, 47, 150, 22});
  addSlider(form_.killswitch, settings, "killswitch", {182, 48, 50, 20});
  addLabel(form_.netflix_modes, settings, "netflix_modes", {10, 76, 140, 22});
  addRadio(form_.mode1, settings, "mode1", {148, 77, 30, 20});
  addRadio(form_.mode2, settings, "mode2", {178, 77, 30, 20});
  addRadio(form_.mode3, settings, "mode3", {208, 77, 30, 20});

  addButton(form_.btn_start, content_, "btn_start", {94, 304, 85, 26});
  addLabel(form_.sLabel5, content_, "sLabel5", {40, 332, 42, 19});
  auto* lamp = new StatusLamp(content_);
  lamp->setObjectName(QStringLiteral("shape1"));
  lamp->setGeometry(84, 334, 15, 15);
  // The lamp takes its colour from the model's brush on every refresh.
  syncs_.push_back([this, lamp] { lamp->setColor(form_.shape1.BrushColor()); });
  addLabel(form_.status, content_, "status", {102, 332, 170, 19}, true);
  addButton(form_.sButton2, content_, "sButton2", {78, 358, 117, 25});
  addButton(form_.sButton1, content_, "sButton1", {219, 358, 53, 25});
}

void MainWindowView::buildServerFields() {
  memo_ = new QPlainTextEdit(content_);
  memo_->setObjectName(QStringLiteral("log"));
  memo_->setGeometry(11, 394, 255, 209);
  // The watcher acts on what the memo holds, so only the programs' output may go into it.
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);

  // Each of the nine slots takes one 42-pixel row starting at y = 8, so slot 4 sits at y = 134.
  constexpr int kLeft = 300, kTop = 8, kRow = 42;
  for (int n = 1; n <= 9; ++n) {
    const int y = kTop + (n - 1) * kRow;
    // Slot 8 stands without captions, and slot 9 repeats the captions of slot 3.
    if (n != 8) {
      const int shown = n == 9 ? 3 : n;
      // For n = 9 the captions read "vpn3 ip" and "udp vpn port 3", while the edits are still
      // named from n, for example "txt_ipvpn9".
      const QString suffix = shown == 1 ? QString() : QStringLiteral(" %1").arg(shown);
      addCaption(content_, shown == 1 ? QStringLiteral("vpn ip") : QStringLiteral("vpn%1 ip").arg(shown),
                 {kLeft, y, 170, 14});
      addCaption(content_, QStringLiteral("udp vpn port") + suffix, {kLeft + 178, y, 84, 14});
      addCaption(content_, QStringLiteral("tcp vpn port") + suffix, {kLeft + 266, y, 84, 14});
    }
    const ServerSlot slot = form_.slot(n);
    // Slot 1 has no number in its object names: "txt_ipvpn", "txt_udpportvpn" and
    // "txt_tcpportvpn".
    const QString number = n == 1 ? QString() : QString::number(n);
    addEdit(slot.host, content_, ("txt_ipvpn" + number).toLatin1().constData(), {kLeft, y + 15, 170, 22});
    addEdit(slot.udpPort, content_, ("txt_udpportvpn" + number).toLatin1().constData(), {kLeft + 178, y + 15, 80, 22});
    addEdit(slot.tcpPort, content_, ("txt_tcpportvpn" + number).toLatin1().constData(), {kLeft + 266, y + 15, 80, 22});
  }

  // The proxy block starts just below the ninth row, at y = 8 + 9 × 42 = 386.
  const int y = kTop + 9 * kRow;
  addCaption(content_, QStringLiteral("SOCKS PROXY"), {kLeft, y, 170, 14});
  addCaption(content_, QStringLiteral("SOCKS PR"), {kLeft, y + 19, 70, 18});
  addEdit(form_.sproxy, content_, "sproxy", {kLeft + 74, y + 17, 120, 22});
  addEdit(form_.sport, content_, "sport", {kLeft + 200, y + 17, 70, 22});
  addCaption(content_, QStringLiteral("HTTP PR"), {kLeft, y + 47, 70, 18});
  addEdit(form_.http_proxy, content_, "http_proxy", {kLeft + 74, y + 45, 120, 22});
  addEdit(form_.http_proxyport, content_, "http_proxyport", {kLeft + 200, y + 45, 70, 22});
}

void MainWindowView::applyLook() {
  // Colours, font and style sheet are the application's (gui/Look.h), shared with every box.
  // The log is read as plain program output: a fixed-pitch face keeps its columns.
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setPixelSize(11);
  memo_->setFont(mono);
}

QLabel* MainWindowView::addCaption(QWidget* parent, const QString& text, const QRect& r) {
  // Captions are fixed text: they have no object name and no sync.
  auto* label = new QLabel(text, parent);
  label->setGeometry(r);
  return label;
}

void MainWindowView::addEdit(TEdit& model, QWidget* parent, const char* name, const QRect& r, bool password) {
  auto* edit = placed<QLineEdit>(parent, name, r);
  if (password) edit->setEchoMode(QLineEdit::Password);
  // textEdited fires only on user typing, not on the sync's setText, so a refresh never writes
  // back into the model.
  connect(edit, &QLineEdit::textEdited, this, [&model](const QString& text) {
    // An edit rejected here stays on screen until the next refresh puts the model's text back.
    if (model.Enabled()) model.setText(text.toStdString());
  });
  syncs_.push_back([edit, &model] {
    const QString text = qs(model.Text());
    // Setting only on a difference keeps the cursor where it is while the user types.
    if (edit->text() != text) edit->setText(text);
    edit->setEnabled(model.Enabled());
  });
}

void MainWindowView::addLabel(TLabel& model, QWidget* parent, const char* name, const QRect& r, bool bold) {
  auto* label = placed<QLabel>(parent, name, r);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  if (bold) label->setStyleSheet(QStringLiteral("font-weight: bold;"));
  syncs_.push_back(captionSync(label, model));
}

void MainWindowView::addButton(TButton& model, QWidget* parent, const char* name, const QRect& r) {
  auto* button = placed<QPushButton>(parent, name, r);
  button->setCursor(Qt::PointingHandCursor);
  // The click goes through the form, which runs the model control's handler.
  connect(button, &QPushButton::clicked, this, [this, &model] { form_.click(model); });
  syncs_.push_back(captionSync(button, model));
}

void MainWindowView::addRadio(TRadioButton& model, QWidget* parent, const char* name, const QRect& r) {
  auto* radio = placed<QRadioButton>(parent, name, r);
  // The model keeps its groups exclusive (and may leave none checked), so Qt must not.
  radio->setAutoExclusive(false);
  connect(radio, &QRadioButton::clicked, this, [radio, &model] {
    if (model.Enabled()) model.setChecked(true);
    radio->setChecked(model.Checked());  // a click on a checked button leaves it checked
  });
  syncs_.push_back([radio, &model] {
    radio->setText(qs(model.Caption()));
    radio->setChecked(model.Checked());
    radio->setEnabled(model.Enabled());
  });
}

void MainWindowView::addSlider(TSlider& model, QWidget* parent, const char* name, const QRect& r) {
  auto* slider = placed<OnOffSlider>(parent, name, r);
  // The form runs the handler first and moves the slider afterwards: the handler sees the old state.
  connect(slider, &OnOffSlider::clicked, this, [this, &model] { form_.click(model); });
  syncs_.push_back([slider, &model] {
    // The slider's state comes only from the model, after the form has run the handler.
    slider->setOn(model.SliderOn());
    slider->setEnabled(model.Enabled());
  });
}

QRect MainWindowView::controlRect(const QString& name) const {
  // findChild searches recursively, so controls inside group boxes are found too. An unknown name
  // gives an empty QRect.
  auto* widget = content_->findChild<QWidget*>(name);
  if (widget == nullptr) return {};
  return QRect(widget->mapTo(content_, QPoint(0, 0)), widget->size());
}

void MainWindowView::scheduleRefresh() {
  // Any number of changes made before the loop turns again lead to a single refresh.
  if (refreshQueued_) return;
  refreshQueued_ = true;
  // The refresh runs from the event loop after the current handler has returned.
  QMetaObject::invokeMethod(this, [this] { refreshNow(); }, Qt::QueuedConnection);
}

void MainWindowView::refreshNow() {
  form_.services.ui.assertUiThread();
  // The flag is cleared before the syncs run, so a change made during a sync queues a fresh
  // refresh.
  refreshQueued_ = false;
  for (const auto& sync : syncs_) sync();
  syncMemo();
  syncVisibility();
}

void MainWindowView::syncMemo() {
  memo_->setEnabled(form_.log.Enabled());
  // No update means nothing new. Otherwise the text is either appended to the memo or replaces its
  // whole content.
  const std::optional<MemoMirror::Update> update = memoMirror_.update(form_.log.Lines().lines(), "\n");
  if (!update) return;
  const QString text = QString::fromUtf8(update->text.data(), static_cast<qsizetype>(update->text.size()));
  if (update->append)
    memo_->appendPlainText(text);
  else
    memo_->setPlainText(text);
  if (update->scrollToEnd) memo_->ensureCursorVisible();
}

void MainWindowView::syncVisibility() {
  // Visibility is left alone before the first show, since the window isn't on screen yet, and
  // after close.
  if (!shownOnce_ || form_.closed()) return;
  // An unset callback counts as a shown tray icon.
  const bool trayShown = !trayShown_ || trayShown_();
  const bool wanted = form_.Visible();
  if (wanted == appliedVisible_) {
    // The tray went away while the window was hidden: it must not stay out of reach.
    if (!wanted && !trayShown && !isVisible()) showMinimized();
    return;
  }
  appliedVisible_ = wanted;
  if (wanted) {
    // The minimised bit is cleared so that show brings the window back at normal size.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
  } else if (trayShown) {
    hide();
  } else {
    showMinimized();
  }
}

void MainWindowView::bringToFront() {
  if (form_.closed()) return;
  form_.setVisible(true);
  // Recording the state here means a later syncVisibility finds the model already followed and
  // does nothing more.
  appliedVisible_ = true;
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void MainWindowView::showEvent(QShowEvent* event) {
  // syncVisibility ignores the model until this flag is set.
  shownOnce_ = true;
  QWidget::showEvent(event);
}

void MainWindowView::changeEvent(QEvent* event) {
  // The base handler runs first, so isMinimized already reflects the new state.
  QWidget::changeEvent(event);
  // Restored from the task bar after a Hide that had to minimise: the window is back.
  if (event->type() == QEvent::WindowStateChange && !isMinimized() && isVisible() && !form_.Visible() &&
      !form_.closed()) {
    // appliedVisible_ is set before the model, so the refresh that follows has nothing left to
    // show.
    appliedVisible_ = true;
    form_.setVisible(true);
  }
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  // Accepting lets the window close; the form's onClosed then hides the window and quits.
  event->accept();
  form_.Close();  // runs the close handler once, then ends the application
}

}  // namespace velmora
