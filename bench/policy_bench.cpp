// Cost of the usage policy monitor against the display in $DISPLAY.
//
//   vel_policy_bench ticks N      times N ticks of Timer3Timer, steady (nothing changes) and full
//                                 (every tick lists and tests every window); median, p99, CPU
//   vel_policy_bench idle SECONDS runs an idle client model (Timer3 every 10 ms on our own loop)
//                                 and prints its CPU use and the X server's ($XVFB_PID) as shares
//                                 of one core
//   vel_policy_bench loop SECONDS the same loop with a Timer3 that does nothing: the floor that
//                                 ticking every 10 ms costs without any scan

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "platform/EventLoop.h"
#include "platform/X11Windows.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"
#include "supervision/PolicyMonitor.h"

using namespace velmora;

namespace {

void fillPolicyLists(TForm1& form) {
  form.window_titles = std::make_unique<TStringList>();
  form.policy_words_strict = std::make_unique<TStringList>();
  form.policy_words_basic = std::make_unique<TStringList>();
  for (const char* w : {"torrent", "torrenting", "seed", "seeding", "leeching"}) form.policy_words_strict->Add(w);
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds used so far by another process (the X server), or a negative value if unknown.
double processCpuSeconds(const char* pid) {
  if (pid == nullptr) return -1;
  std::FILE* f = std::fopen((std::string("/proc/") + pid + "/stat").c_str(), "r");
  if (f == nullptr) return -1;
  char buf[1024] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const std::string stat(buf, n);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
  const char* p = stat.c_str() + close + 2;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(p, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Makes the next tick list and test every window again, as after a change. Versions of the
// monitor that keep nothing between ticks need nothing here.
template <typename Form>
auto forgetLastScanOf(Form& form, int) -> decltype(form.policy_scan, void()) {
  form.policy_scan = {};
}
template <typename Form>
void forgetLastScanOf(Form&, long) {}
void forgetLastScan(TForm1& form) { forgetLastScanOf(form, 0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vel_policy_bench ticks N | idle SECONDS\n");
    return 2;
  }
  const std::string mode = argv[1];
  const long amount = std::strtol(argv[2], nullptr, 10);

  EventLoop loop;
  test::RecordingDialogs dialogs;
  test::RecordingShell shell;
  test::RecordingTray tray;
  X11WindowEnumerator windows;
  TForm1 form(FormServices{loop, dialogs, shell, windows, tray});
  fillPolicyLists(form);
  form.host.setItemIndex(2);  // "Germany - Nuremberg": policed, so every entry is tested
  form.Timer1.setEnabled(false);
  form.Timer2.OnTimer = [&form] { Timer2Timer(form); };

  if (mode == "ticks") {
    Timer3Timer(form);  // connects
    if (!windows.connected()) {
      std::fprintf(stderr, "no X display\n");
      return 1;
    }
    form.Timer3.setEnabled(false);
    const char* server = std::getenv("XVFB_PID");
    // steady: ticks as they come, nothing changing; full: every tick lists and tests every window
    // as if everything had changed.
    for (const bool full : {false, true}) {
      std::vector<double> micros;
      micros.reserve(static_cast<std::size_t>(amount));
      const double cpu0 = cpuSeconds();
      const double server0 = processCpuSeconds(server);
      for (long i = 0; i < amount; ++i) {
        if (full) forgetLastScan(form);
        const auto start = std::chrono::steady_clock::now();
        Timer3Timer(form);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      }
      const double cpuPerTick = (cpuSeconds() - cpu0) / static_cast<double>(amount) * 1e6;
      const double serverPerTick = (processCpuSeconds(server) - server0) / static_cast<double>(amount) * 1e6;
      if (form.closed()) {
        std::fprintf(stderr, "a window matched; the client closed\n");
        return 1;
      }
      std::sort(micros.begin(), micros.end());
      const auto at = [&micros](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
      std::printf("%s windows=%zu ticks=%ld median_us=%.1f p99_us=%.1f max_us=%.1f client_cpu_us=%.1f "
                  "server_cpu_us=%.1f\n",
                  full ? "full  " : "steady", form.window_titles->Count(), amount, at(0.5), at(0.99), micros.back(),
                  cpuPerTick, server != nullptr ? serverPerTick : -1.0);
    }
    return 0;
  }

  if (mode == "idle" || mode == "loop") {
    long ticks = 0;
    const bool scan = mode == "idle";
    form.Timer3.OnTimer = [&form, &ticks, scan] {
      if (scan) Timer3Timer(form);
      ++ticks;
    };
    const char* server = std::getenv("XVFB_PID");
    Timer3Timer(form);  // connects, outside the measured time like the start of a real client
    const double cpu0 = cpuSeconds();
    const double server0 = processCpuSeconds(server);
    const auto t0 = std::chrono::steady_clock::now();
    loop.runFor(std::chrono::seconds(amount));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    const double serverCpu = server0 >= 0 ? processCpuSeconds(server) - server0 : -1.0;
    std::printf("%s windows=%zu seconds=%.1f ticks=%ld client_cpu_s=%.3f client=%.2f%% server_cpu_s=%.3f server=%.2f%% "
                "together=%.2f%% (of one core)\n",
                mode.c_str(), form.window_titles ? form.window_titles->Count() : 0, wall, ticks, cpu, 100.0 * cpu / wall, serverCpu,
                100.0 * serverCpu / wall, 100.0 * (cpu + std::max(serverCpu, 0.0)) / wall);
    return form.closed() ? 1 : 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
