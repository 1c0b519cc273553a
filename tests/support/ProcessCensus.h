#pragma once
// Counts of this process's open descriptors and threads, and of its zombie children, so a test
// can check that a component gave back everything it took.

#include <string>

#include "base/Uncopyable.h"

namespace velmora::test {

// Descriptors on POSIX, kernel handles on Windows.
int openFdCount();
int threadCount();
// Always 0 on Windows, which keeps no zombies.
int zombieChildCount();

// The process's environment, changed for a test.
void setEnvironment(const std::string& name, const std::string& value);
void unsetEnvironment(const std::string& name);
int currentProcessId();
// True when the Windows build runs under Wine rather than Windows itself.
bool runningUnderWine();
// Whether the process still runs (a zombie counts as ended); ending one by its id.
bool processAlive(int pid);
void killPid(int pid);
// This process's running children started from a program of that file name (on Linux: whose
// short name is the name's first 15 characters).
int liveChildrenNamed(const std::string& name);

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir : private Uncopyable {
 public:
  TempDir();
  ~TempDir() override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace velmora::test
