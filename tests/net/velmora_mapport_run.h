#pragma once
// One run of velmora-mapport with its standard output and error on one pipe, through the
// platform's own console runner.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessSpawn.h"

namespace velmora::test {

class MapportRun {
 public:
  explicit MapportRun(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VELMORA_MAPPORT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    started_ = child_.createPipes() == 0 && child_.start(argv) == 0;
  }

  bool running() { return started_ && !child_.sample(); }
  int pid() const { return child_.pid(); }

  // Waits at most 5 s for the exit; returns the exit code, or -1 (then the child is killed).
  int finish(std::string* output = nullptr) {
    if (!started_) return -1;
    std::optional<std::uint32_t> code;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!code && std::chrono::steady_clock::now() < end) {
      code = child_.sample();
      drain();
      if (!code) child_.waitForActivity(wake_, 50);
    }
    drain();
    if (output) *output = output_;
    if (!code) {
      child_.terminate();
      return -1;
    }
    return static_cast<int>(*code);
  }

 private:
  void drain() {
    char buffer[4096];
    while (child_.bytesWaiting() > 0) output_.append(buffer, child_.read(buffer, sizeof buffer));
  }

  ConsoleChild child_;
  WakeEvent wake_;
  std::string output_;
  bool started_ = false;
};

}  // namespace velmora::test
