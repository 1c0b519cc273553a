#include "support/ProcessCensus.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// Calls fn(short name, state letter) for each child of this process that /proc lists.
void forEachChild(const std::function<void(const std::string&, char)>& fn) {
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) continue;
    // The name may itself hold parentheses: it runs from the first '(' to the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
    const auto ppidStart = close + 4;
    if (line.substr(ppidStart, line.find(' ', ppidStart) - ppidStart) == self)
      fn(line.substr(open + 1, close - open - 1), line[close + 2]);
  }
}

}  // namespace

int openFdCount() { return countEntries("/proc/self/fd") - 1; }  // less the directory's own fd

int threadCount() { return countEntries("/proc/self/task"); }

int zombieChildCount() {
  int n = 0;
  forEachChild([&n](const std::string&, char state) { n += state == 'Z' ? 1 : 0; });
  return n;
}

void setEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void unsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

int currentProcessId() { return static_cast<int>(getpid()); }

bool runningUnderWine() { return false; }

// A zombie counts as ended: under a PID namespace's init that does not reap, ended orphans stay
// zombies.
bool processAlive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

void killPid(int pid) { ::kill(pid, SIGKILL); }

int liveChildrenNamed(const std::string& comm) {
  int n = 0;
  forEachChild([&](const std::string& name, char state) { n += name == comm.substr(0, 15) && state != 'Z' ? 1 : 0; });
  return n;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velmora::test
