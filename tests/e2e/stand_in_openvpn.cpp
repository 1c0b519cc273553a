// Stands in for OpenVPN in the window test: prints a few lines and, after a moment, the completion
// phrase, then waits to be terminated. It dies with its parent and ends by itself after two
// minutes, so a failed test leaves nothing behind.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::printf("OpenVPN 2.6 (stand-in) starting\n");
  std::fflush(stdout);
  ::usleep(300 * 1000);
  std::printf("TUN/TAP device tun0 opened\n");
  std::fflush(stdout);
  ::usleep(300 * 1000);
  std::printf("Initialization Sequence Completed\n");
  std::fflush(stdout);
  ::alarm(120);
  for (;;) ::pause();
}
