#include <windows.h>

#include <vector>

#include "platform/SystemProfile.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

// A bare file name would be looked for in the Windows directory: the path is made full first.
std::wstring fullPath(std::string_view path) {
  const std::wstring wide = widen(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(length);
  return full;
}

class Win32Profile final : public SystemProfile {
 public:
  std::optional<std::string> read(std::string_view path, std::string_view section, std::string_view key) override {
    const std::wstring file = fullPath(path);
    const std::wstring wideSection = widen(section);
    const std::wstring wideKey = widen(key);
    // Two different defaults: a value equal to both cannot exist, so that tells a missing key.
    std::optional<std::wstring> first;
    for (const wchar_t* fallback : {L"\x01velmora-missing-1", L"\x01velmora-missing-2"}) {
      std::vector<wchar_t> buffer(256);
      DWORD length = 0;
      for (;;) {
        length = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), fallback, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), file.c_str());
        if (length + 1 < buffer.size()) break;  // it fitted
        buffer.resize(buffer.size() * 2);
      }
      std::wstring value(buffer.data(), length);
      if (value != fallback) return narrow(value);
      if (first && *first != value) return std::nullopt;
      first = value;
    }
    return std::nullopt;
  }

  bool write(std::string_view path, std::string_view section, std::string_view key, std::string_view value) override {
    return WritePrivateProfileStringW(widen(section).c_str(), widen(key).c_str(), widen(value).c_str(),
                                      fullPath(path).c_str()) != FALSE;
  }
};

}  // namespace

SystemProfile* systemProfileFunctions() {
  static Win32Profile profile;
  return &profile;
}

}  // namespace velmora
