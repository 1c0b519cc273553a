#pragma once
// The desktop's top-level windows on an X display: every child of each root window, and the
// client window inside each window-manager frame (a root child's child with WM_STATE or a name),
// mapped or not. Text is _NET_WM_NAME or else WM_NAME, the class is the class part of WM_CLASS,
// both as UTF-8 (Latin-1 properties are converted); a property that cannot be read is empty.
//
// Contract:
// - One thread at a time (the UI thread). One tick costs one round trip per tree level: all
//   requests of a level are sent before the first reply is read.
// - Keeps one connection; a broken connection is dropped and made again at the next call.
// - No display (DISPLAY unset or unreachable): finds nothing, and retries connecting at most
//   once per retry interval so that an absent display costs nothing per tick.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/WindowList.h"

namespace velmora {

class X11WindowEnumerator final : public WindowEnumerator {
 public:
  // display: the display name to use; none: $DISPLAY.
  explicit X11WindowEnumerator(std::optional<std::string> display = std::nullopt,
                               std::chrono::milliseconds retryInterval = std::chrono::seconds(1));
  ~X11WindowEnumerator() override;
  X11WindowEnumerator(const X11WindowEnumerator&) = delete;
  X11WindowEnumerator& operator=(const X11WindowEnumerator&) = delete;

  void enumerate(const std::function<bool(const TopLevelWindow&)>& visit) override;

  bool connected() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
