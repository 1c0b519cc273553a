// Reports how it was started: writes its arguments, working directory, session, standard streams
// and the number of open descriptors to the file named by its first argument (written to a
// temporary name and renamed, so a reader never sees half a report).

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string link(const char* path) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink(path, buffer, sizeof buffer);
  return n < 0 ? std::string("?") : std::string(buffer, static_cast<std::size_t>(n));
}

int openFds() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n - 1;  // less the directory's own descriptor
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string report;
  for (int i = 2; i < argc; ++i) report += std::string("arg:") + argv[i] + "\n";
  char cwd[PATH_MAX];
  report += std::string("cwd:") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  report += "sid:" + std::to_string(getsid(0)) + "\n";
  report += "fd0:" + link("/proc/self/fd/0") + "\n";
  report += "fd1:" + link("/proc/self/fd/1") + "\n";
  report += "fd2:" + link("/proc/self/fd/2") + "\n";
  report += "fds:" + std::to_string(openFds()) + "\n";
  const std::string temp = std::string(argv[1]) + ".part";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return 1;
  std::fputs(report.c_str(), f);
  std::fclose(f);
  return std::rename(temp.c_str(), argv[1]) == 0 ? 0 : 1;
}
