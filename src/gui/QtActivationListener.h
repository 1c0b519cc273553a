#pragma once
// The running instance's side of the activation channel (platform/InstanceActivation.h) on Qt's
// loop: each request from a second start of the same user runs the callback once. UI thread only.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>

#include "platform/UniqueFd.h"

namespace velmora {

class QtActivationListener final : public QObject {
 public:
  // Listens at the address; listening() tells whether that worked.
  QtActivationListener(const std::string& address, std::function<void()> onRequest);
  ~QtActivationListener() override;

  bool listening() const { return fd_.valid(); }

 private:
  std::string address_;
  UniqueFd fd_;
  std::function<void()> onRequest_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace velmora
