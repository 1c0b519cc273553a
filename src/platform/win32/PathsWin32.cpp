#include <windows.h>

#include <vector>

#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace velmora {

std::string executableDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ".\\";
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      const auto cut = path.find_last_of(L"\\/");
      return cut == std::wstring::npos ? std::string(".\\") : narrow(path.substr(0, cut + 1));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string currentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return ".";
  std::wstring path(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, path.data());
  path.resize(n);
  // "C:\" keeps its separator: without it the text would name the drive's current directory.
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return narrow(path);
}

// Windows reads "\" as its own separator already.
std::string nativePath(std::string_view windowsPath) { return std::string(windowsPath); }

}  // namespace velmora
