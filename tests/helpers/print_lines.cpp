// A console program driven by its arguments, one step each, for the process runner's tests:
//   w:TEXT        write TEXT in one write; %HH stands for the byte with hex code HH
//   s:MS          sleep MS milliseconds
//   x:CODE        exit with CODE
//   i             ignore SIGTERM
//   wf:PATH       wait (at most 20 s) until the file PATH exists
//   g:MS          start a grandchild that keeps stdout open, prints "grandchild PID" and sleeps MS
//   c             close stdout and stderr
//   flood:BYTES:LEN   write BYTES bytes as lines of LEN bytes (LF included), as fast as possible
//   long:BYTES    write BYTES letters without a line end
//   garbage:BYTES write BYTES pseudo-random bytes (NUL included)
//   stamp:N:MS    write N lines "stamp NANOSECONDS" (monotonic clock), MS milliseconds apart
// Without an x step it exits with 0.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HelperPlatform.h"

namespace {

void writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(1, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::_Exit(120);  // the reader went away
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void sleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  velmora::helper::useBinaryOutput();
  for (int a = 1; a < argc; ++a) {
    std::string step = argv[a];
    std::string arg = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
    if (step.rfind("w:", 0) == 0) {
      std::string bytes = decode(arg);
      writeAll(bytes.data(), bytes.size());
    } else if (step.rfind("s:", 0) == 0) {
      sleepMs(std::atol(arg.c_str()));
    } else if (step.rfind("x:", 0) == 0) {
      return std::atoi(arg.c_str());
    } else if (step == "i") {
      signal(SIGTERM, SIG_IGN);
    } else if (step.rfind("wf:", 0) == 0) {
      struct stat st {};
      for (int i = 0; i < 4000 && stat(arg.c_str(), &st) != 0; ++i) sleepMs(5);
    } else if (step.rfind("g:", 0) == 0) {
      velmora::helper::startGrandchild(argv[0], std::atol(arg.c_str()));
    } else if (step == "c") {
      close(1);
      close(2);
    } else if (step.rfind("flood:", 0) == 0) {
      long long total = std::atoll(arg.c_str());
      std::size_t len = static_cast<std::size_t>(std::atol(arg.substr(arg.find(':') + 1).c_str()));
      std::string line(len - 1, 'x');
      line += '\n';
      std::string block;
      while (block.size() < 65536) block += line;
      long long left = total;
      while (left > 0) {
        std::size_t n = left < static_cast<long long>(block.size()) ? static_cast<std::size_t>(left) : block.size();
        writeAll(block.data(), n);
        left -= static_cast<long long>(n);
      }
    } else if (step.rfind("long:", 0) == 0) {
      long long left = std::atoll(arg.c_str());
      std::string block(65536, 'a');
      while (left > 0) {
        std::size_t n = left < 65536 ? static_cast<std::size_t>(left) : 65536;
        writeAll(block.data(), n);
        left -= static_cast<long long>(n);
      }
    } else if (step.rfind("garbage:", 0) == 0) {
      long long left = std::atoll(arg.c_str());
      std::uint32_t seed = 12345;
      std::string block;
      while (left-- > 0) {
        seed = seed * 1103515245U + 12345U;
        block += static_cast<char>(seed >> 16);
      }
      writeAll(block.data(), block.size());
    } else if (step.rfind("stamp:", 0) == 0) {
      int count = std::atoi(arg.c_str());
      long ms = std::atol(arg.substr(arg.find(':') + 1).c_str());
      for (int i = 0; i < count; ++i) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "stamp %lld\n", static_cast<long long>(monotonicNs()));
        writeAll(line, static_cast<std::size_t>(n));
        sleepMs(ms);
      }
    } else {
      std::fprintf(stderr, "print_lines: unknown step %s\n", step.c_str());
      return 99;
    }
  }
  return 0;
}
