#pragma once
// The input/output error of the client's file steps: a numeric code in the platform's numbering
// and its text ("File not found", ...). Thrown by the credentials file steps; the handler that
// ran them shows the text in the application's error box.

#include <stdexcept>
#include <string>

namespace velmora {

class EInOutError : public std::runtime_error {  // NOLINT(readability-identifier-naming)
 public:
  explicit EInOutError(int code);
  int ErrorCode;  // NOLINT(readability-identifier-naming)
};

// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input", else "I/O error N".
std::string inOutErrorText(int code);

// Which kind of file step failed; a missing path means something else to each.
enum class FileStep { Open, Create, Transfer };

// The code of a failed file step from its errno. Opening an existing directory's missing file gives
// 2; a missing or non-directory component of the path gives 3.
int inOutErrorCode(int error, FileStep step, bool directoryExists);

}  // namespace velmora
