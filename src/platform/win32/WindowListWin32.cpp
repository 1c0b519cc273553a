#include <windows.h>

#include "platform/WindowList.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

class Win32WindowEnumerator final : public WindowEnumerator {
 public:
  void enumerate(const std::function<bool(const TopLevelWindow&)>& visit) override {
    EnumWindows(&Win32WindowEnumerator::visitOne, reinterpret_cast<LPARAM>(&visit));
  }

 private:
  static BOOL CALLBACK visitOne(HWND hwnd, LPARAM context) {
    const auto& visit = *reinterpret_cast<const std::function<bool(const TopLevelWindow&)>*>(context);
    TopLevelWindow window;
    wchar_t buffer[512];
    // For a window of another process GetWindowTextW reads the title the system keeps, so a
    // program that hangs cannot stall the enumeration.
    int length = GetWindowTextW(hwnd, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
    if (length > 0) window.text = narrow(std::wstring_view(buffer, static_cast<std::size_t>(length)));
    length = GetClassNameW(hwnd, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
    if (length > 0) window.className = narrow(std::wstring_view(buffer, static_cast<std::size_t>(length)));
    return visit(window) ? TRUE : FALSE;
  }
};

}  // namespace

std::unique_ptr<WindowEnumerator> makePlatformWindowEnumerator() { return std::make_unique<Win32WindowEnumerator>(); }

}  // namespace velmora
