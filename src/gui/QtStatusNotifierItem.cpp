/*
 * Publishes the tray item on the session D-Bus and registers it with the watcher service.
 * setShown(true) claims a per-process service name, exports this object at kItemPath and then asks
 * the watcher asynchronously; registered_ becomes true only if that call succeeds while the item
 * is still shown. setShown(false) takes both off the bus again. The service watcher re-registers
 * the item whenever the watcher service gets a new owner, and the icon and title setters emit
 * their signals only on a real change.
 */
#include "gui/QtStatusNotifierItem.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velmora {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

}  // namespace

QtStatusNotifierItem::QtStatusNotifierItem(std::function<void(int, int)> onActivate)
    : onActivate_(std::move(onActivate)),
      service_(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid())) {
  watcher_.setConnection(QDBusConnection::sessionBus());
  watcher_.addWatchedService(kWatcherService);
  watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
  // A watcher that starts or restarts knows nothing of us: tell it again.
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            // Any change of owner clears registration. An empty new owner means the watcher is
            // gone, so the item waits for the next owner.
            registered_ = false;
            if (!newOwner.isEmpty() && shown_) registerWithWatcher();
          });
}

QtStatusNotifierItem::~QtStatusNotifierItem() {
  if (!onBus_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kItemPath);
  bus.unregisterService(service_);
}

bool QtStatusNotifierItem::watcherPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  // This is a blocking call on the bus, which answers whether the watcher service is registered.
  return bus.interface()->isServiceRegistered(kWatcherService).value();
}

void QtStatusNotifierItem::setShown(bool shown) {
  // Returns early only when nothing is needed. A repeated setShown(true) while not yet registered
  // tries again.
  if (shown == shown_ && (!shown || registered_)) return;
  shown_ = shown;
  if (!shown) {
    registered_ = false;
    // Hosts drop an item whose service goes away.
    if (onBus_) {
      QDBusConnection bus = QDBusConnection::sessionBus();
      bus.unregisterObject(kItemPath);
      bus.unregisterService(service_);
      onBus_ = false;
    }
    return;
  }
  registerWithWatcher();
}

void QtStatusNotifierItem::setIconName(const QString& name) {
  if (name == iconName_) return;
  iconName_ = name;
  emit NewIcon();
}

void QtStatusNotifierItem::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit NewTitle();
}

void QtStatusNotifierItem::Activate(int x, int y) {
  if (onActivate_) onActivate_(x, y);
}

void QtStatusNotifierItem::registerWithWatcher() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  if (!onBus_) {
    // Both steps must succeed for the item to count as on the bus.
    onBus_ = bus.registerService(service_) &&
             bus.registerObject(kItemPath, this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                    QDBusConnection::ExportAllSignals);
    if (!onBus_) return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                     kWatcherService, QStringLiteral("RegisterStatusNotifierItem"));
  call.setArguments({service_});
  // The call is asynchronous so the UI thread never waits for the watcher. The pending watcher is
  // parented to this object.
  auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    // A reply that arrives after the item was hidden does not mark it as registered.
    registered_ = !done->isError() && shown_;
    done->deleteLater();
  });
}

}  // namespace velmora
