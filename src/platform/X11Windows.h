#pragma once
// The desktop's top-level windows on an X display: every child of each root window, mapped or
// not, and the client windows inside window-manager frames (a root child without a class is taken
// for a frame; those of its children that have a class or a title are listed). Text is _NET_WM_NAME or else WM_NAME, the class is the class part of WM_CLASS,
// both as UTF-8 (Latin-1 properties are converted); a property that cannot be read is empty.
//
// Contract:
// - One thread at a time (the UI thread); visit must not call enumerate again. A call costs three
//   round trips (four with frames): all requests of a step are sent before its first reply is
//   read, and the windows are visited once everything has been read.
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
