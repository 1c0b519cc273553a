#include "platform/Paths.h"

#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace velmora {

namespace {

// The path the program was started by, made absolute against the directory it was started in.
std::string startedPath() {
  const char* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (execfn == nullptr || std::string_view(execfn).find('/') == std::string_view::npos) return {};
  std::string path(execfn);
  // Started through /proc/self/exe or a descriptor: the name says nothing about the program's place.
  if (path.starts_with("/proc/") || path.starts_with("/dev/fd/")) return {};
  if (path.front() != '/') {
    std::string cwd = currentDirectory();
    if (cwd.empty() || cwd.front() != '/') return {};
    if (path.starts_with("./")) path.erase(0, 2);
    path = (cwd == "/" ? cwd : cwd + "/") + path;
  }
  return path;
}

// Taken when the program is loaded, before anything can change the current directory.
const std::string kStartedPath = startedPath();

}  // namespace

std::string executableDirectory() {
  // Like the module path Windows reports, a link to the program stands for its directory: the
  // per-user launcher starts the client through a link in the user's own directory.
  if (const auto slash = kStartedPath.rfind('/'); slash != std::string::npos && access(kStartedPath.c_str(), X_OK) == 0)
    return kStartedPath.substr(0, slash + 1);
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "./";
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      const auto slash = path.rfind('/');
      return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string currentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // A directory removed under us or a deeper path than the buffer: grow only for the latter.
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  std::string path(buffer.data());
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string nativePath(std::string_view windowsPath) {
  std::string path(windowsPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace velmora
