#pragma once
// Whole-file reads and atomic whole-file replacement. Paths may use "\" as separator. Errors are
// returned as the errno of the call that failed; callers map them to their own error texts.

#include <string>
#include <string_view>

namespace velmora {

struct FileReadResult {
  std::string data;    // what was read before any error
  int error = 0;       // 0, or the errno of open or read
  bool opened = false; // false: the open itself failed
};

FileReadResult readWholeFile(std::string_view path);

// Replaces the file's contents in one step: a temporary file in the same directory is written,
// flushed to disk and renamed over the target, so a reader or a crash never sees half a file.
// The new file has mode 0600. A symbolic link is followed and its target replaced. Returns 0 or
// the errno of the step that failed; nothing is left behind on failure.
int replaceFileAtomically(std::string_view path, std::string_view data);

// Whether the directory part of the path names an existing directory.
bool parentDirectoryExists(std::string_view path);

}  // namespace velmora
