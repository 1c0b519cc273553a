#pragma once
// Ends running processes by the file name of their executable.
//
// Thread: the user-interface thread (any thread works; it blocks only for the scan).

#include <cstdint>
#include <string_view>

namespace velmora {

// Ends every running process whose executable name equals ExeName, the letters a to z compared
// without regard to case, and returns the result of the last attempt (non-zero when that
// process was ended), or 0 when none matched.
std::int32_t TerminateProcessesByName(std::string_view ExeName);  // NOLINT(readability-identifier-naming)

// The matching rule for one executable field: its file-name part (after the last `\`, `/` or
// `:`) or, failing that, the whole field equals ExeName.
bool exeFieldMatches(std::string_view field, std::string_view exeName);

}  // namespace velmora
