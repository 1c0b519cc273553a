// A stand-in StatusNotifierWatcher on the session bus, as KDE or GNOME's AppIndicator extension
// run one: owns org.kde.StatusNotifierWatcher, reports a host, writes "REGISTERED <service>" to
// stderr for each item that registers and then clicks it (its Activate method) once.
// Ends by itself after the given number of seconds (default 30).
//
// Usage: sni_watcher [SECONDS]

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <cstdio>

class Watcher final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return items_; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    items_.append(service);
    std::fprintf(stderr, "REGISTERED %s\n", qPrintable(service));
    std::fflush(stderr);
    emit StatusNotifierItemRegistered(service);
    // Clicked a moment later, once the registration call has been answered.
    QTimer::singleShot(300, this, [service] {
      QDBusMessage click = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                         QStringLiteral("org.kde.StatusNotifierItem"),
                                                         QStringLiteral("Activate"));
      click.setArguments({10, 20});
      QDBusConnection::sessionBus().asyncCall(click);
      std::fprintf(stderr, "ACTIVATED %s\n", qPrintable(service));
      std::fflush(stderr);
    });
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  Watcher watcher;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                              QDBusConnection::ExportAllSignals) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "sni_watcher: cannot register on the session bus\n");
    return 1;
  }
  std::fprintf(stderr, "WATCHING\n");
  std::fflush(stderr);
  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  return QCoreApplication::exec();
}

#include "sni_watcher.moc"
