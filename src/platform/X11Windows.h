#pragma once
// The desktop's top-level windows on an X display: every child of each root window, mapped or
// not, and the client windows inside window-manager frames (a root child without a class is taken
// for a frame; those of its children that have a class or a title are listed). Text is _NET_WM_NAME or else WM_NAME, the class is the class part of WM_CLASS,
// both as UTF-8 (Latin-1 properties are converted); a property that cannot be read is empty.
//
// The list is kept from the server's events: the roots' and the frames' structure changes and
// the listed windows' property changes. A call reads the events that have arrived, asks the server
// only for what they say has changed, and lists what it holds: with nothing changed, a call makes
// no round trip. The values are as fresh as the server's notifications: a change whose
// notification has reached the connection before the call is seen at that call (the server sends
// it out no later than its answer to the client that made the change).
// When the kept list cannot be trusted (an X error it cannot account for), that call asks the
// server for everything as before (three round trips, four with frames) and the next builds the
// list afresh.
//
// Contract:
// - One thread at a time (the UI thread); visit must not call enumerate again. The windows are
//   visited once everything has been read.
// - Keeps one connection; a broken connection is dropped and made again at the next call.
// - No display (DISPLAY unset or unreachable): finds nothing, and retries connecting at most
//   once per retry interval so that an absent display costs nothing per tick.

#include <chrono>
#include <cstdint>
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
  // Knows when nothing has changed since a listing of the kept list.
  bool enumerateIfChanged(std::uint64_t& seen, const std::function<bool(const TopLevelWindow&)>& visit) override;
  // The connection's own descriptor: every change of the kept list begins with an event on it.
  int changeDescriptor() override;

  bool connected() const;

  // What the enumerator has cost so far, for tests and benchmarks.
  struct Stats {
    std::uint64_t roundTrips = 0;  // waits for the server's replies
    std::uint64_t rebuilds = 0;    // times the kept list was built from scratch
    std::uint64_t fallbacks = 0;   // calls that asked for everything because the list was untrusted
  };
  Stats stats() const;

  // Sends a request that the server refuses, as a stand-in for an error the kept list cannot
  // account for.
  void provokeErrorForTesting();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
