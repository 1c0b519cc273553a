#pragma once
// Whole-file reads, atomic whole-file replacement and locked read-modify-write updates. Paths may
// use "\" as separator. Errors are returned as the errno of the call that failed; callers map them
// to their own error texts.
//
// Only regular files are read: the working directory may hold whatever another user put there
// (a FIFO, a device, a link to one), so nothing here blocks on a file or reads without end.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The most a whole-file read takes; a longer file is an error (EFBIG).
inline constexpr std::size_t kMaxFileReadBytes = std::size_t{64} << 20;

struct FileReadResult {
  std::string data;    // what was read before any error
  int error = 0;       // 0, or the errno of open or read
  bool opened = false; // false: the open itself failed
};

// Reads a regular file whole (a symbolic link is followed to one). A directory gives EISDIR, any
// other kind of file EACCES without being read, and a file over kMaxFileReadBytes EFBIG.
FileReadResult readWholeFile(std::string_view path);

// Replaces the file's contents in one step: a temporary file in the same directory is written,
// flushed to disk and renamed over the target, so a reader or a crash never sees half a file.
// The new file has mode 0600. A symbolic link at the path is itself replaced, never written
// through. Returns 0 or the errno of the step that failed; nothing is left behind on failure.
int replaceFileAtomically(std::string_view path, std::string_view data);

// How long an update waits for another process's update of a file in the same directory.
inline constexpr int kFileUpdateWaitMs = 5000;

// Reads the file, asks `update` for its new contents (nullopt: leave it as it is) and replaces it
// as replaceFileAtomically does, all under an exclusive advisory lock on the file's directory, so
// that two processes updating files there never lose each other's changes. `update` is called
// once, also for a file that could not be read (see its result), and may throw; the lock is then
// released and the exception passes on. Returns 0, EWOULDBLOCK when the lock stayed taken for
// kFileUpdateWaitMs, or the errno of the step that failed.
int updateFileLocked(std::string_view path,
                     const std::function<std::optional<std::string>(const FileReadResult&)>& update);

// Whether the directory part of the path names an existing directory.
bool parentDirectoryExists(std::string_view path);

}  // namespace velmora
