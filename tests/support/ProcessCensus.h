#pragma once
// Counts of this process's open descriptors and threads, and of its zombie children, so a test
// can check that a component gave back everything it took.

#include <string>

namespace velmora::test {

int openFdCount();
int threadCount();
int zombieChildCount();

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace velmora::test
