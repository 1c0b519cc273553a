/*
 * Counts this process's open descriptors and threads from the entries under /proc/self, and its
 * zombie children from every /proc/<pid>/stat. TempDir creates a unique directory with mkdtemp and
 * removes it with its contents on destruction.
 */
#include "support/ProcessCensus.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace velmora::test {

namespace {

int countEntries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

// opendir in countEntries holds one descriptor, which appears in the listing.
int openFdCount() { return countEntries("/proc/self/fd") - 1; }  // less the directory's own fd

int threadCount() { return countEntries("/proc/self/task"); }

int zombieChildCount() {
  int n = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) continue;
    // The name may hold spaces or parentheses, so fields are taken after the last ')': in "42 (a
    // b) Z 7 ..." the state 'Z' is at close+2 and the parent id "7" starts at close+4.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    char state = line[close + 2];
    auto ppidStart = close + 4;
    auto ppid = line.substr(ppidStart, line.find(' ', ppidStart) - ppidStart);
    if (state == 'Z' && ppid == self) ++n;
  }
  return n;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velmora::test
