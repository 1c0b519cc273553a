#pragma once
// TrayFacility for tests: records each update and lets the test send mouse messages.

#include <vector>

#include "platform/TrayFacility.h"

namespace velmora::test {

struct RecordedTrayCall {
  TrayOp op;
  TrayIconData data;
};

class RecordingTray final : public TrayFacility {
 public:
  void notifyIcon(TrayOp op, const TrayIconData& data) override { calls.push_back({op, data}); }
  void setMouseHandler(std::function<void(unsigned)> handler) override { handler_ = std::move(handler); }
  void sendMouse(unsigned message) {
    if (handler_) handler_(message);
  }
  TrayPointerState pointerState() const override { return pointer; }
  std::vector<RecordedTrayCall> calls;
  TrayPointerState pointer;  // what pointerState() reports

 private:
  std::function<void(unsigned)> handler_;
};

}  // namespace velmora::test
