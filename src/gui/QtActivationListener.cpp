#include "gui/QtActivationListener.h"

#include <unistd.h>

#include "platform/InstanceActivation.h"

namespace velmora {

QtActivationListener::QtActivationListener(const std::string& address, std::function<void()> onRequest)
    : address_(address), fd_(listenForActivation(address)), onRequest_(std::move(onRequest)) {
  if (!fd_) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    // Several waiting requests bring the window forward once.
    if (takeActivationRequests(fd_.get()) > 0 && onRequest_) onRequest_();
  });
}

QtActivationListener::~QtActivationListener() {
  notifier_.reset();
  // The channel ends with the instance; the next instance would replace it anyway.
  if (fd_) ::unlink(address_.c_str());
}

}  // namespace velmora
