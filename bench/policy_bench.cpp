// Cost of the usage policy monitor against the display in $DISPLAY.
//
//   vel_policy_bench ticks N      times N ticks of Timer3Timer; prints median, p99 and windows
//   vel_policy_bench idle SECONDS runs an idle client model (Timer3 every 10 ms on our own loop)
//                                 and prints its CPU use as a share of one core

#include <sys/resource.h>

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
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(amount));
    for (long i = 0; i < amount; ++i) {
      const auto start = std::chrono::steady_clock::now();
      Timer3Timer(form);
      const auto end = std::chrono::steady_clock::now();
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    if (form.closed()) {
      std::fprintf(stderr, "a window matched; the client closed\n");
      return 1;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    std::printf("windows=%zu ticks=%ld median_us=%.1f p99_us=%.1f max_us=%.1f\n", form.window_titles->Count(), amount,
                at(0.5), at(0.99), micros.back());
    return 0;
  }

  if (mode == "idle") {
    long ticks = 0;
    form.Timer3.OnTimer = [&form, &ticks] {
      Timer3Timer(form);
      ++ticks;
    };
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    loop.runFor(std::chrono::seconds(amount));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    std::printf("windows=%zu seconds=%.1f ticks=%ld cpu_s=%.3f cpu_share_of_one_core=%.2f%%\n",
                form.window_titles ? form.window_titles->Count() : 0, wall, ticks, cpu, 100.0 * cpu / wall);
    return form.closed() ? 1 : 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
