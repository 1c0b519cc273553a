// Figures of the process layer: delivery throughput and latency, the idle cost of a waiting
// worker, and the cost of ending processes by name. Run by hand:
//   process_bench [throughput bytes, default 1 GiB]
//   process_bench longline BYTES   one line of BYTES letters without a line end, kept in the list
//                                  as the log view keeps it; time, deliveries and peak memory
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/test/RecordingDialogs.h"
#include "process/ProcessTerminator.h"
#include "process/TDosCommand.h"
#include "process/TDosThread.h"

// Passed to posix_spawn below, so every spawned copy starts with this process's environment.
extern char** environ;

namespace {

using namespace velmora;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Wraps the helper's path in double quotes for use as the first word of a runner's command line.
std::string helper() { return std::string("\"") + VEL_PRINT_LINES_PATH + "\""; }

// A runner on a loop of its own, its message boxes recorded.
struct Rig {
  EventLoop loop;
  test::RecordingDialogs dialogs;
  TDosCommand runner{loop, dialogs};

  // Waits first for the run status to report an end, with up to an hour allowed, and then for
  // every TDosThread to be gone, so no worker of this run is still alive when the caller reads its
  // counters or the rig is destroyed.
  void waitEnd() {
    loop.runUntil([&] { return hasEnded(runner.RunStatus()); }, 3600s);
    loop.runUntil([] { return TDosThread::liveCount() == 0; }, 60s);
  }
};

void throughput(long long bytes) {
  TStringList lines;  // outlives the runner that writes to it
  Rig rig;
  long long entire = 0;
  long long deliveries = 0;
  long long textBytes = 0;
  // Counts every delivery, partial ones included. Only whole lines add to textBytes, each with one
  // byte for its line end, so a 100-byte line adds 101.
  rig.runner.OnNewLine = [&](TDosCommand&, const std::string& line, TOutputType type) {
    ++deliveries;
    if (type == TOutputType::otEntireLine) {
      ++entire;
      textBytes += static_cast<long long>(line.size()) + 1;
    }
    // The list is emptied every 10000 lines so that the run does not keep millions of lines.
    if (lines.Count() >= 10000) lines.Clear();
  };
  rig.runner.setOutputLines(&lines);
  rig.runner.CommandLine = helper() + " flood:" + std::to_string(bytes) + ":100";
  auto start = Clock::now();
  rig.runner.Execute();
  rig.waitEnd();
  double took = seconds(Clock::now() - start);

  // Runs the same helper output into cat with no runner in between, which gives the pipe's own
  // ceiling to compare with. A failed pipeline only prints a note; its time is still reported.
  std::string cmd = std::string(VEL_PRINT_LINES_PATH) + " flood:" + std::to_string(bytes) + ":100 | cat > /dev/null";
  auto catStart = Clock::now();
  if (std::system(cmd.c_str()) != 0) std::printf("  (cat pipeline failed)\n");
  double catTook = seconds(Clock::now() - catStart);

  std::printf("1. Throughput, %lld bytes as 100-byte lines (list cleared every 10000 lines)\n", bytes);
  std::printf("   runner: %.2f s, %lld lines, %lld deliveries (partial ones included), %.0f lines/s, %.1f MB/s\n", took,
              entire, deliveries, static_cast<double>(entire) / took, static_cast<double>(textBytes) / took / 1e6);
  std::printf("   limit (helper | cat > /dev/null): %.2f s, %.1f MB/s\n", catTook, static_cast<double>(bytes) / catTook / 1e6);
}

void latency() {
  Rig rig;
  std::vector<double> micros;
  rig.runner.OnNewLine = [&](TDosCommand&, const std::string& line, TOutputType type) {
    // Only whole lines that start with "stamp " count. The text after those 6 characters is read
    // as the child's CLOCK_MONOTONIC time in nanoseconds, and the difference from now is turned
    // into microseconds: a stamp of 1000000 read at 1050000 ns gives 50.0 us.
    if (type != TOutputType::otEntireLine || line.rfind("stamp ", 0) != 0) return;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long long now = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    micros.push_back(static_cast<double>(now - std::atoll(line.c_str() + 6)) / 1000.0);
  };
  rig.runner.CommandLine = helper() + " stamp:3000:2";
  rig.runner.Execute();
  rig.waitEnd();
  std::sort(micros.begin(), micros.end());
  // Picks a sample by index p × (size − 1) in the sorted list: with 3000 samples, p99 is index
  // 2969.
  auto pct = [&](double p) { return micros[static_cast<std::size_t>(p * static_cast<double>(micros.size() - 1))]; };
  std::printf("2. Latency from the child's write to OnNewLine, %zu lines 2 ms apart, UI loop idle\n", micros.size());
  std::printf("   p50 %.1f us, p99 %.1f us, max %.1f us\n", pct(0.5), pct(0.99), micros.back());
}

std::set<std::string> taskIds() {
  std::set<std::string> ids;
  // Each entry of /proc/self/task is named by the id of one thread of this process.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(e.path().filename());
  return ids;
}

struct TaskCost {
  long long switches = 0;
  long long cpuNs = 0;
};

// Adds voluntary and nonvoluntary context switches from the thread's status file. The first number
// in schedstat is the thread's time on a CPU in nanoseconds.
TaskCost taskCost(const std::string& tid) {
  TaskCost cost;
  std::ifstream status("/proc/self/task/" + tid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      cost.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
  }
  std::ifstream sched("/proc/self/task/" + tid + "/schedstat");
  sched >> cost.cpuNs;
  return cost;
}

void idle(int limit) {
  Rig rig;
  int seen = 0;
  rig.runner.OnNewLine = [&](TDosCommand&, const std::string&, TOutputType) { ++seen; };
  rig.runner.MaxTimeAfterLastOutput = limit;
  // The set of thread ids is taken before Execute, so the id that is new after the first line
  // arrives is the worker's. If several are new, the last in set order is kept.
  rig.runner.CommandLine = helper() + " w:start%0a s:11000";
  auto before = taskIds();
  rig.runner.Execute();
  rig.loop.runUntil([&] { return seen > 0; }, 10s);
  std::string worker;
  for (const auto& id : taskIds())
    if (!before.count(id)) worker = id;
  // Lets 100 ms pass after the first delivery before the first sample, so the start-up work stays
  // out of the idle figure.
  rig.loop.runFor(100ms);
  TaskCost a = taskCost(worker);
  auto start = Clock::now();
  rig.loop.runFor(10s);
  TaskCost b = taskCost(worker);
  double took = seconds(Clock::now() - start);
  std::printf("3. Idle runner, child silent for 10 s, MaxTimeAfterLastOutput = %d\n", limit);
  std::printf("   worker wake-ups: %.2f per second, CPU: %.4f %% of a core\n",
              static_cast<double>(b.switches - a.switches) / took,
              static_cast<double>(b.cpuNs - a.cpuNs) / (took * 1e9) * 100.0);
  // The child is still running at this point, so it is stopped and waited for before the rig goes
  // out of scope.
  rig.runner.Stop();
  rig.waitEnd();
}

void terminator() {
  constexpr int kCount = 500;
  // The name contains this process's id, so only the copies started by this run match it.
  std::string name = "vbench" + std::to_string(getpid()) + ".exe";
  std::string dir = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = dir + "/" + name;
  // Each spawned process runs from this copy, so it carries the new name.
  std::filesystem::copy_file(VEL_PRINT_LINES_PATH, path);
  std::vector<pid_t> pids;
  std::string arg = "s:120000";
  for (int i = 0; i < kCount; ++i) {
    char* argv[] = {path.data(), arg.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0) pids.push_back(pid);
  }
  std::this_thread::sleep_for(1s);  // every copy has exec'd
  constexpr int kRounds = 20;
  auto start = Clock::now();
  // A name that matches nothing measures only the scan over all processes, averaged over 20 calls.
  for (int i = 0; i < kRounds; ++i) TerminateProcessesByName("velmora-no-such-program.exe");
  double scan = seconds(Clock::now() - start) / kRounds;
  int processes = 0;
  // Counts the numeric entries of /proc, one for each process running at this moment.
  for (const auto& e : std::filesystem::directory_iterator("/proc"))
    if (std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0]))) ++processes;
  auto killStart = Clock::now();
  std::int32_t result = TerminateProcessesByName(name);
  double killAll = seconds(Clock::now() - killStart);
  int killed = 0;
  // Reaps every copy. Only those whose status shows that SIGKILL ended them are counted.
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killed;
  }
  std::filesystem::remove_all(dir);
  std::printf("4. TerminateProcessesByName with %d of our processes running (%d processes in all)\n", kCount, processes);
  std::printf("   no match: %.2f ms per call; ending all %d: %.2f ms (result %d, %d ended)\n", scan * 1e3, kCount,
              killAll * 1e3, result, killed);
}

}  // namespace

// Peak resident memory of this process so far, in MiB.
double peakMiB() {
  // On Linux ru_maxrss is in kibibytes, so dividing by 1024 gives MiB.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void longLine(long long bytes) {
  TStringList lines;  // outlives the runner that writes to it
  Rig rig;
  long long deliveries = 0;
  std::size_t longest = 0;
  rig.runner.OnNewLine = [&](TDosCommand&, const std::string& line, TOutputType) {
    ++deliveries;
    longest = std::max(longest, line.size());
  };
  rig.runner.setOutputLines(&lines);
  rig.runner.CommandLine = helper() + " long:" + std::to_string(bytes);
  const double before = peakMiB();
  auto start = Clock::now();
  rig.runner.Execute();
  rig.waitEnd();
  const double took = seconds(Clock::now() - start);
  long long kept = 0;
  // Adds up the bytes held by every list line, which shows how much of the long line the list
  // kept.
  for (const std::string& l : lines.lines()) kept += static_cast<long long>(l.size());
  std::printf("long line of %lld bytes: %.2f s, %lld deliveries, longest delivery %zu bytes, %zu list lines holding "
              "%lld bytes, peak RSS %.1f MiB (%.1f MiB before the run)\n",
              bytes, took, deliveries, longest, lines.Count(), kept, peakMiB(), before);
}

int main(int argc, char** argv) {
  // "longline BYTES" runs only that test. Otherwise the optional first argument sets the
  // throughput size, 1 << 30 bytes (1 GiB) by default, and the four tests run in order.
  if (argc > 2 && std::string(argv[1]) == "longline") {
    longLine(std::atoll(argv[2]));
    return 0;
  }
  long long bytes = argc > 1 ? std::atoll(argv[1]) : (1LL << 30);
  throughput(bytes);
  latency();
  // Runs twice, with MaxTimeAfterLastOutput 0 and 60, so the worker's wake-ups can be compared for
  // both settings.
  idle(0);
  idle(60);
  terminator();
  return 0;
}
