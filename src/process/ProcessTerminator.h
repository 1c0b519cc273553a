#pragma once
// Placeholder; the process layer replaces it.
#include <cstdint>
#include <string_view>
namespace velmora {
inline std::int32_t TerminateProcessesByName(std::string_view ExeName) { return 0; }
}  // namespace velmora
