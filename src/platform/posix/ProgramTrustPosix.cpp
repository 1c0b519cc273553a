#include "platform/ProgramTrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace velmora {

namespace {

// A tree this large is no client bundle; walking it would only delay the answer.
constexpr int kMaxEntries = 4096;

ProgramTrust distrust(std::string path, std::string reason) { return {false, std::move(path), std::move(reason)}; }

// Checks one resolved path and every directory above it.
ProgramTrust checkChain(const std::filesystem::path& resolved) {
  bool first = true;
  for (std::filesystem::path p = resolved;; p = p.parent_path()) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return distrust(p.string(), std::strerror(errno));
    if (st.st_uid != 0) return distrust(p.string(), "it belongs to another user");
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0);
    const bool sharedSticky = !first && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    if (othersWrite && !sharedSticky) return distrust(p.string(), "other users may change it");
    first = false;
    if (p == p.root_path() || !p.has_relative_path()) break;
  }
  return {true, {}, {}};
}

ProgramTrust checkPath(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
  if (ec) return distrust(path.string(), ec.message());
  return checkChain(resolved);
}

}  // namespace

ProgramTrust programDirectoryTrust(const std::string& directory, std::string_view subdirectory) {
  if (::geteuid() != 0) return {true, {}, {}};
  const std::filesystem::path root(nativePath(directory));
  if (ProgramTrust t = checkPath(root); !t.trusted) return t;
  const std::filesystem::path sub = root / nativePath(subdirectory);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(sub, ec))) return {true, {}, {}};
  if (ProgramTrust t = checkPath(sub); !t.trusted) return t;
  int entries = 0;
  std::filesystem::recursive_directory_iterator it(sub, ec), end;
  if (ec) return distrust(sub.string(), ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return distrust(sub.string(), ec.message());
    if (++entries > kMaxEntries) return distrust(sub.string(), "it holds too many files to check");
    // A link is judged by the file it leads to; the link itself cannot change while its
    // directory is the administrator's alone.
    if (ProgramTrust t = checkPath(it->path()); !t.trusted) return t;
  }
  if (ec) return distrust(sub.string(), ec.message());
  return {true, {}, {}};
}

}  // namespace velmora
