#pragma once
// Ends running processes by the file name of their executable.
//
// Thread: the user-interface thread (any thread works; it blocks only for the scan).

#include <cstdint>
#include <string_view>

namespace velmora {

// Ends every running process of the caller's own user whose executable name equals ExeName, the
// letters a to z compared without regard to case, and returns the result of the last attempt
// (non-zero when that process was ended), or 0 when none matched. The name is its argv[0], the
// file it runs or, for a script, the script's path; the kernel's short name alone never matches.
std::int32_t TerminateProcessesByName(std::string_view ExeName);  // NOLINT(readability-identifier-naming)

// The matching rule for one executable field: its file-name part (after the last `\`, `/` or
// `:`) or, failing that, the whole field equals ExeName.
bool exeFieldMatches(std::string_view field, std::string_view exeName);

}  // namespace velmora
