#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

}  // namespace

Win32Dialogs::Win32Dialogs() {
  const char* value = std::getenv("VELMORA_AUTOCLOSE_BOXES");
  autoClose_ = value != nullptr && std::strcmp(value, "1") == 0;
}

int Win32Dialogs::messageBox(const std::string& text, const std::string& caption, unsigned flags) {
  if (autoClose_) {
    std::fprintf(stderr, "BOX %s|%u|%s\n", escaped(caption).c_str(), flags, escaped(text).c_str());
    std::fflush(stderr);
    return IDOK;
  }
  // An owner that went away leaves the box without one rather than failing it.
  HWND owner = owner_ != nullptr && IsWindow(owner_) ? owner_ : nullptr;
  const int answer = MessageBoxW(owner, widen(text).c_str(), widen(caption).c_str(), flags);
  return answer == 0 ? IDOK : answer;
}

void Win32Dialogs::beep(unsigned type) {
  if (autoClose_) {
    std::fprintf(stderr, "BEEP %u\n", type);
    std::fflush(stderr);
    return;
  }
  MessageBeep(type);
}

}  // namespace velmora
