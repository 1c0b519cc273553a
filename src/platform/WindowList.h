#pragma once
// Enumeration of the desktop's top-level windows, visible or not.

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
};

// The platform's own enumerator of the desktop's windows.
std::unique_ptr<WindowEnumerator> makePlatformWindowEnumerator();

}  // namespace velmora
