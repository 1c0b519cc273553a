#pragma once
// Enumeration of the desktop's top-level windows, visible or not.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

struct TopLevelWindow {
  std::string text;       // the window's title, single-byte text
  std::string className;  // the class part of the window's class
};

class WindowEnumerator {
 public:
  virtual ~WindowEnumerator() = default;
  // Calls visit once per top-level window in the platform's order until it returns false.
  // Finds nothing when there is no desktop to ask.
  virtual void enumerate(const std::function<bool(const TopLevelWindow&)>& visit) = 0;

  // Lists as enumerate does, unless the windows, their order, titles and classes are known to be
  // exactly as at the complete listing that left `seen` as it is: then visits nothing and returns
  // false. `seen` is the caller's own mark, 0 at first; each call updates it. An enumerator that
  // cannot tell lists every time.
  virtual bool enumerateIfChanged(std::uint64_t& seen, const std::function<bool(const TopLevelWindow&)>& visit) {
    seen = 0;
    enumerate(visit);
    return true;
  }

  // Right after an enumerateIfChanged that found nothing changed: a descriptor that gets input
  // when the windows may have changed since, so that the caller can sleep until then instead of
  // asking again; -1 when the enumerator cannot tell without being asked.
  virtual int changeDescriptor() { return -1; }
};

// The platform's own enumerator of the desktop's windows.
std::unique_ptr<WindowEnumerator> makePlatformWindowEnumerator();

}  // namespace velmora
