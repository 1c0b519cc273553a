#pragma once
// The tray icon as a StatusNotifierItem on the session bus (KDE, GNOME with the AppIndicator
// extension, most panels), for the facility's D-Bus path. Qt decides once per process whether
// its own tray icon speaks D-Bus; this item registers with every StatusNotifierWatcher that
// appears or restarts, so a tray that comes after the start still gets the icon.
// UI thread only.

#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <functional>

namespace velmora {

class QtStatusNotifierItem final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconName READ iconName)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)

 public:
  // onActivate gets the screen position the host reports for a primary click.
  explicit QtStatusNotifierItem(std::function<void(int x, int y)> onActivate);
  ~QtStatusNotifierItem() override;

  // True while a watcher runs on the session bus.
  static bool watcherPresent();
  // Puts the item on the bus and registers it with the watcher (again); hides it with false.
  void setShown(bool shown);
  bool registered() const { return registered_; }
  void setIconName(const QString& name);
  void setTitle(const QString& title);

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const { return QStringLiteral("velmora"); }
  QString title() const { return title_; }
  QString status() const { return shown_ ? QStringLiteral("Active") : QStringLiteral("Passive"); }
  int windowId() const { return 0; }
  QString iconName() const { return iconName_; }
  bool itemIsMenu() const { return false; }

 public slots:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y) {}
  void ContextMenu(int x, int y) {}
  void Scroll(int delta, const QString& orientation) {}

 signals:
  void NewIcon();
  void NewTitle();
  void NewStatus(const QString& status);

 private:
  void registerWithWatcher();

  std::function<void(int, int)> onActivate_;
  QString service_;
  QString iconName_ = QStringLiteral("velmora");
  QString title_ = QStringLiteral("Velmora");
  bool shown_ = false;
  bool onBus_ = false;
  bool registered_ = false;
  QDBusServiceWatcher watcher_;
};

}  // namespace velmora
