#pragma once
// UTF-8 at our boundary, UTF-16 for the W functions of the Windows API. Text that is not valid
// UTF-8 is converted with the replacement character instead of being dropped.

#include <string>
#include <string_view>

namespace velmora {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The text of a Windows error number (GetLastError), without the trailing line break.
std::string systemErrorText(unsigned long error);

}  // namespace velmora
