// Stands in for the system's openvpn behind velmora-helper in the helper's tests. It prints its
// arguments, the first line of every /dev/fd/N file it was given and OpenVPN's completion line;
// then, by the word in the file "<its path>.mode": "exit N" ends with status N, anything else
// waits for SIGTERM, notes it in "<its path>.terminated" and ends with 0. Its pid goes to
// "<its path>.pid".

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  // Blocked before anything is printed, so a SIGTERM that follows the output is always seen.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  const std::string self = argv[0];
  std::ofstream(self + ".pid") << getpid() << "\n";
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " " : "") + argv[i];
  std::printf("stand-in openvpn: %s\n", args.c_str());
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("/dev/fd/", 0) != 0) continue;
    std::ifstream in(a);
    std::string line;
    std::getline(in, line);
    std::printf("file %s: %s\n", a.c_str(), in ? line.c_str() : "(unreadable)");
  }
  std::printf("Initialization Sequence Completed\n");
  std::fflush(stdout);
  std::ifstream modeFile(self + ".mode");
  std::string word;
  int code = 0;
  if (modeFile >> word >> code && word == "exit") return code;
  int sig = 0;
  sigwait(&set, &sig);
  std::ofstream(self + ".terminated") << "SIGTERM\n";
  std::printf("SIGTERM[hard,] received, process exiting\n");
  return 0;
}
