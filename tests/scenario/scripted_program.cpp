// Stands in for OpenVPN and the pre-tunnel: prints a scripted sequence of lines with pauses and
// records its arguments. Copied under the driven programs' names, it finds its script through
// $VELMORA_SCRIPT_DIR/<name>.<run>.script (or <name>.script) and appends its argv to <name>.args.
//
// Script lines: "out TEXT" prints TEXT and a line end, "raw TEXT" prints TEXT alone, "sleep MS",
// "exit CODE", "hang" waits until killed (also what happens after the last line).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "HelperPlatform.h"

int main(int argc, char** argv) {
  velmora::helper::useBinaryOutput();
  const char* dir = std::getenv("VELMORA_SCRIPT_DIR");
  if (!dir) return 2;
  std::string name = argv[0];
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  const std::string base = std::string(dir) + "/" + name;

  int run = 1;
  {
    std::ifstream previous(base + ".args");
    std::string line;
    while (std::getline(previous, line)) ++run;
  }
  {
    std::ofstream args(base + ".args", std::ios::app);
    for (int i = 1; i < argc; ++i) args << (i > 1 ? "|" : "") << argv[i];
    args << "\n";
  }

  std::ifstream script(base + "." + std::to_string(run) + ".script");
  if (!script) script.open(base + ".script");
  std::string line;
  while (std::getline(script, line)) {
    std::string word = line.substr(0, line.find(' '));
    std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "out") {
      std::printf("%s\n", rest.c_str());
    } else if (word == "raw") {
      std::printf("%s", rest.c_str());
    } else if (word == "sleep") {
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
    } else if (word == "exit") {
      std::fflush(stdout);
      return std::atoi(rest.c_str());
    } else if (word == "hang") {
      break;
    }
    std::fflush(stdout);
  }
  std::fflush(stdout);
  velmora::helper::sleepForever();
}
