// Load generator and loopback echo server for the relay benchmark.
//
//   relay_load server PORT                 echo server (one thread per connection)
//   relay_load bulk PORT CONNS MIB         each connection sends MIB MiB and reads the echo
//   relay_load pingpong PORT ROUNDS        64-byte round trips over one connection
//   relay_load connrate PORT COUNT CONC    open, 100 bytes, echo, close; CONC at once
//   relay_load idle PORT COUNT RELAY_PID   hold COUNT connections, sample the relay, then each
//                                          relays one message
//   relay_load cpu PID                     user+system CPU seconds of PID and its children
//   relay_load burst PORT COUNT            COUNT connections started at once, each 100 bytes
//                                          echoed; how many were served within 30 s, and when
//   relay_load hold PORT                   server that reads each connection to its end and then
//                                          holds it open without a word
//   relay_load emfile PORT RELAY_PID       lowers the relay's descriptor limit so that 8 idle
//                                          connections use every descriptor, then samples its
//                                          CPU over 5 s while 3 more clients wait
//   relay_load halfclose PORT RELAY_PID    one connection sends, half-closes, and the relay's
//                                          threads and descriptors are sampled over 4 s
// Every result is one line "key=value ...". All loops are bounded; every wait has a time limit.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Lifts the soft descriptor limit to the hard limit so that many connections can be held. Errors
// from either call are ignored.
void raiseFileLimit() {
  rlimit l{};
  getrlimit(RLIMIT_NOFILE, &l);
  l.rlim_cur = l.rlim_max;
  setrlimit(RLIMIT_NOFILE, &l);
}

// Reports errno as the last failing call left it.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "relay_load: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

sockaddr_in loopbackAddress(int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// Uses a blocking connect, and any failure ends the whole process. TCP_NODELAY sends small
// messages at once rather than holding them back to merge them, which matters to the ping-pong and
// echo timings.
int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  sockaddr_in sa = loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) die("connect");
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// True when poll reports any event within ms milliseconds. A hang-up or an error also counts, and
// the recv that follows then shows it.
bool waitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// Loops until every byte is sent and retries on EINTR. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE. Returns false on an error or when send writes nothing.
bool sendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Each recv gets its own wait of up to ms, so the whole call can take longer than ms. Returns
// false on a timeout, on end of stream or on an error.
bool recvExactly(int fd, char* data, size_t n, int ms = 30000) {
  while (n > 0) {
    if (!waitReadable(fd, ms)) return false;
    ssize_t r = ::recv(fd, data, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    data += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The descriptor arrives as the pointer's value, and this thread owns it. It echoes each chunk as
// received until the peer ends, a receive fails or a send fails, and then closes it.
void* echoConnection(void* arg) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  std::vector<char> buf(65536);
  for (;;) {
    ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !sendAll(fd, buf.data(), static_cast<size_t>(r))) break;
  }
  ::close(fd);
  return nullptr;
}

// A listening socket on 127.0.0.1:port that the next run may bind again at once; dies with the step's
// name when binding or listening fails.
int listenLoopback(int port, int backlog, const char* bindStep, const char* listenStep) {
  int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa = loopbackAddress(port);
  if (::bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) die(bindStep);
  if (::listen(ls, backlog) != 0) die(listenStep);
  return ls;
}

int runServer(int port) {
  // The backlog of 4096 lets large bursts of connections wait in the queue while earlier ones are
  // accepted.
  int ls = listenLoopback(port, 4096, "bind", "listen");
  int one = 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Threads are detached and get 256 KiB stacks, so none needs a join and each connection costs
  // little memory.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Flushed at once so that whoever reads this output learns that the socket is listening before
  // any client connects.
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    int fd = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is retried. The loop never ends, so runServer never returns.
    if (fd < 0) continue;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    pthread_t t;
    // If no thread can start, the connection is closed rather than left unserved.
    if (pthread_create(&t, &attr, echoConnection, reinterpret_cast<void*>(static_cast<intptr_t>(fd))) != 0) ::close(fd);
  }
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int runBulk(int port, int conns, long mib) {
  // Shifting by 20 turns MiB into bytes: 4 MiB becomes 4194304.
  const size_t total = static_cast<size_t>(mib) << 20;
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int c = 0; c < conns; ++c) {
    int fd = connectLoopback(port);
    threads.emplace_back([fd, total, &ok] {
      // A separate writer sends while this thread reads the echo. If all data were sent first,
      // both directions' buffers would fill and the sender and the echo server would each block.
      std::thread writer([fd, total, &ok] {
        std::vector<char> chunk(1 << 18, 'x');
        size_t sent = 0;
        while (sent < total) {
          size_t n = std::min(chunk.size(), total - sent);
          if (!sendAll(fd, chunk.data(), n)) {
            ok = false;
            return;
          }
          sent += n;
        }
      });
      std::vector<char> buf(1 << 18);
      size_t got = 0;
      while (got < total) {
        // Stops when nothing arrives for 30 s or the stream ends. Any shortfall against total
        // marks the run as failed.
        if (!waitReadable(fd, 30000)) break;
        ssize_t r = ::recv(fd, buf.data(), std::min(buf.size(), total - got), 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      if (got != total) ok = false;
      writer.join();
      ::close(fd);
    });
  }
  for (auto& t : threads) t.join();
  // The time includes opening the connections. For example, 4 connections of 256 MiB each in 8 s
  // give 128 MiB/s.
  double s = seconds(Clock::now() - start);
  // Throughput per direction: every byte went out and came back.
  std::printf("ok=%d seconds=%.3f mib_per_s=%.1f\n", ok ? 1 : 0, s, static_cast<double>(total) * conns / s / 1048576.0);
  return ok ? 0 : 1;
}

int runPingPong(int port, int rounds) {
  int fd = connectLoopback(port);
  char msg[64];
  std::memset(msg, 'p', sizeof msg);
  std::vector<double> us;
  us.reserve(static_cast<size_t>(rounds));
  // Runs 100 extra rounds so that ROUNDS samples remain once the warm-up rounds are dropped.
  for (int i = 0; i < rounds + 100; ++i) {
    auto t0 = Clock::now();
    if (!sendAll(fd, msg, sizeof msg) || !recvExactly(fd, msg, sizeof msg, 5000)) die("pingpong");
    if (i >= 100) us.push_back(seconds(Clock::now() - t0) * 1e6);  // the first 100 warm up
  }
  ::close(fd);
  std::sort(us.begin(), us.end());
  // Takes percentiles by the indexes size/2 and size*99/100: with 1000 rounds, these are samples
  // 500 and 990.
  std::printf("p50_us=%.1f p99_us=%.1f\n", us[us.size() / 2], us[us.size() * 99 / 100]);
  return 0;
}

int runConnRate(int port, int count, int conc) {
  std::atomic<int> next{0};
  std::atomic<int> failures{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < conc; ++w) {
    threads.emplace_back([&] {
      char msg[100];
      std::memset(msg, 'c', sizeof msg);
      // fetch_add hands out connection numbers across all workers, so exactly count connections
      // are made in total however CONC splits them.
      while (next.fetch_add(1) < count) {
        int fd = connectLoopback(port);
        // A failed connect ends the whole process through die. Only failed sends and missing
        // echoes are counted here.
        if (!sendAll(fd, msg, sizeof msg) || !recvExactly(fd, msg, sizeof msg, 10000)) ++failures;
        ::close(fd);
      }
    });
  }
  for (auto& t : threads) t.join();
  double s = seconds(Clock::now() - start);
  // The rate covers the whole cycle of connect, echo and close.
  std::printf("failures=%d conn_per_s=%.0f\n", failures.load(), count / s);
  return failures == 0 ? 0 : 1;
}

// The process and its descendants (socat forks one child per connection).
std::vector<int> processTree(int root) {
  std::vector<int> tree{root};
  // Walks the tree breadth first by index, since push_back can move the vector's elements and
  // would break an iterator. Each process's children are read from its main thread's children
  // file.
  for (size_t i = 0; i < tree.size(); ++i) {
    std::ifstream children("/proc/" + std::to_string(tree[i]) + "/task/" + std::to_string(tree[i]) + "/children");
    int child;
    while (children >> child) tree.push_back(child);
  }
  return tree;
}

// Returns the number after key on the first line that starts with it, or 0 when no line does.
// VmRSS is given in kB.
long statusField(int pid, const char* key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

int runIdle(int port, int count, int relayPid) {
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) fds.push_back(connectLoopback(port));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // let every pair settle
  long rssKb = 0, threads = 0;
  // Adds RSS and thread counts over the relay and all of its descendants.
  for (int pid : processTree(relayPid)) {
    rssKb += statusField(pid, "VmRSS:");
    threads += statusField(pid, "Threads:");
  }
  int relayed = 0;
  char msg[32];
  std::memset(msg, 'i', sizeof msg);
  // A held connection counts as relayed only if its 32-byte message comes back whole within 10 s.
  for (int fd : fds)
    if (sendAll(fd, msg, sizeof msg) && recvExactly(fd, msg, sizeof msg, 10000)) ++relayed;
  for (int fd : fds) ::close(fd);
  std::printf("held=%d relayed=%d rss_mib=%.1f threads=%ld\n", count, relayed, rssKb / 1024.0, threads);
  return relayed == count ? 0 : 1;
}

int runCpu(int pid) {
  double total = 0;
  // Times in stat are in clock ticks, so each is divided by the ticks per second.
  long tick = sysconf(_SC_CLK_TCK);
  for (int p : processTree(pid)) {
    const bool root = p == pid;
    std::ifstream f("/proc/" + std::to_string(p) + "/stat");
    std::string stat;
    std::getline(f, stat);
    // The command name in parentheses may contain spaces, so fields are split after the last ')'.
    // The + 2 skips the ") " that follows it.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    // utime, stime, cutime, cstime are fields 14 to 17 of the line, 12 to 15 after the name; the
    // children's times count for the root only, since they are added when it reaps them.
    if (fields.size() > 14) total += (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / tick;
    if (root && fields.size() > 14) total += (std::atof(fields[13].c_str()) + std::atof(fields[14].c_str())) / tick;
  }
  std::printf("cpu_s=%.3f\n", total);
  return 0;
}

int runBurst(int port, int count) {
  // Tracks one nonblocking connection: bytes sent of the 100, bytes echoed back, and whether it
  // has finished, well or badly.
  struct Conn {
    int fd;
    size_t sent = 0, got = 0;
    bool done = false;
  };
  sockaddr_in sa = loopbackAddress(port);
  std::vector<Conn> conns;
  conns.reserve(static_cast<size_t>(count));
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    // Nonblocking sockets let all COUNT connects start at once. The result of connect is ignored,
    // and poll and send report what came of it.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) die("socket");
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    conns.push_back(Conn{fd});
  }
  char msg[100];
  std::memset(msg, 'b', sizeof msg);
  int served = 0, failed = 0;
  double lastServed = 0;
  const auto deadline = start + std::chrono::seconds(30);
  std::vector<pollfd> pfds;
  std::vector<size_t> index;
  while (served + failed < count && Clock::now() < deadline) {
    pfds.clear();
    index.clear();
    for (size_t i = 0; i < conns.size(); ++i) {
      if (conns[i].done) continue;
      // A connection waits to be writable until all 100 bytes are out, and after that to be
      // readable.
      pfds.push_back(pollfd{conns[i].fd, static_cast<short>(conns[i].sent < sizeof msg ? POLLOUT : POLLIN), 0});
      index.push_back(i);
    }
    // The list is rebuilt on each pass so that finished connections drop out. The 100 ms timeout
    // keeps the 30 s deadline checked even when nothing happens.
    if (::poll(pfds.data(), pfds.size(), 100) <= 0) continue;
    for (size_t k = 0; k < pfds.size(); ++k) {
      if (pfds[k].revents == 0) continue;
      Conn& c = conns[index[k]];
      if (c.sent < sizeof msg) {
        ssize_t w = ::send(c.fd, msg + c.sent, sizeof msg - c.sent, MSG_NOSIGNAL);
        if (w > 0) c.sent += static_cast<size_t>(w);
        else if (w < 0 && errno != EAGAIN && errno != EINTR) c.done = true, ++failed, ::close(c.fd);
        continue;
      }
      char buf[128];
      ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
      if (r > 0) c.got += static_cast<size_t>(r);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) c.done = true, ++failed, ::close(c.fd);
      else if (c.got >= sizeof msg) {
        c.done = true;
        ++served;
        lastServed = seconds(Clock::now() - start);
        ::close(c.fd);
      }
    }
  }
  // Connections still open at the deadline are closed and counted neither way, so served + failed
  // can be less than count.
  for (auto& c : conns)
    if (!c.done) ::close(c.fd);
  std::printf("count=%d served=%d failed=%d last_served_s=%.3f\n", count, served, failed, lastServed);
  return 0;
}

int runHold(int port) {
  int ls = listenLoopback(port, 64, "hold listen", "hold listen");
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<int> held;
  for (;;) {
    int fd = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    char buf[4096];
    // Reads until the peer ends or an error occurs, then keeps the descriptor open forever.
    // Connections are taken one at a time, so the next is accepted only after this one ends.
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    held.push_back(fd);  // never answered, never closed
  }
}

// Skips names that start with '.', which leaves out "." and "..".
int countDir(const std::string& path) {
  int n = 0;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

int runHalfClose(int port, int relayPid) {
  const std::string proc = "/proc/" + std::to_string(relayPid);
  auto sample = [&](const char* when) {
    // Prints with no line end, so the three samples and pair_ended end up on one line.
    std::printf("%s_threads=%ld %s_fds=%d ", when, statusField(relayPid, "Threads:"), when, countDir(proc + "/fd"));
  };
  sample("before");
  int fd = connectLoopback(port);
  sendAll(fd, "request", 7);
  ::shutdown(fd, SHUT_WR);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  sample("during");
  char buf[16];
  // True only if the relay passes back an end of stream within 3.5 s. Data or a timeout gives
  // false.
  const bool ended = waitReadable(fd, 3500) && ::recv(fd, buf, sizeof buf, 0) == 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sample("after");
  std::printf("pair_ended=%d\n", ended ? 1 : 0);
  ::close(fd);
  return 0;
}

std::vector<int> descriptorNumbers(int pid) {
  std::vector<int> fds;
  if (DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') fds.push_back(std::atoi(e->d_name));
    ::closedir(d);
  }
  return fds;
}

double cpuOf(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(f, stat);
  // Parses fields as runCpu does, but takes only utime and stime of this one process.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string x; rest >> x;) fields.push_back(x);
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int runEmfile(int port, int relayPid) {
  constexpr int kHeld = 8;
  const std::vector<int> used = descriptorNumbers(relayPid);
  int limit = 1;
  // Finds the smallest limit that leaves exactly 16 descriptor numbers free below it, two for each
  // held connection. Example: with 0 to 3 in use, 4 numbers fall below any limit of 4 or more, so
  // the loop stops at limit 20.
  for (;; ++limit) {
    const long below = std::count_if(used.begin(), used.end(), [&](int fd) { return fd < limit; });
    if (limit - below == 2 * kHeld) break;
  }
  rlimit l{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  // Sets both the soft and the hard limit of the relay process. If the call fails, this process
  // ends.
  if (::prlimit(relayPid, RLIMIT_NOFILE, &l, nullptr) != 0) die("prlimit");
  std::vector<int> held;
  for (int i = 0; i < kHeld; ++i) held.push_back(connectLoopback(port));
  // Gives the relay time to take the 8 held connections before the 3 extra clients arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<int> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(connectLoopback(port));
  const double c0 = cpuOf(relayPid);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double c1 = cpuOf(relayPid);
  int answered = 0;
  for (int fd : waiting) {
    char b;
    // A waiting client counts as answered if, within 100 ms, its connection shows an end of stream
    // or an error. Data or silence does not count.
    if (waitReadable(fd, 100) && ::recv(fd, &b, 1, 0) <= 0) ++answered;
    ::close(fd);
  }
  for (int fd : held) ::close(fd);
  std::printf("limit=%d cpu_per_s=%.3f waiting_answered=%d/3\n", limit, (c1 - c0) / 5.0, answered);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Done for every mode, before the arguments are checked.
  raiseFileLimit();
  std::string mode = argc > 1 ? argv[1] : "";
  // A missing argument reads as 0, and atoi also gives 0 for text that is not a number.
  auto arg = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };
  // Each mode needs its exact number of arguments. Anything else prints the usage line and exits
  // with 2.
  if (mode == "server" && argc == 3) return runServer(arg(2));
  if (mode == "bulk" && argc == 5) return runBulk(arg(2), arg(3), arg(4));
  if (mode == "pingpong" && argc == 4) return runPingPong(arg(2), arg(3));
  if (mode == "connrate" && argc == 5) return runConnRate(arg(2), arg(3), arg(4));
  if (mode == "idle" && argc == 5) return runIdle(arg(2), arg(3), arg(4));
  if (mode == "cpu" && argc == 3) return runCpu(arg(2));
  if (mode == "burst" && argc == 4) return runBurst(arg(2), arg(3));
  if (mode == "hold" && argc == 3) return runHold(arg(2));
  if (mode == "emfile" && argc == 4) return runEmfile(arg(2), arg(3));
  if (mode == "halfclose" && argc == 4) return runHalfClose(arg(2), arg(3));
  std::fprintf(stderr, "usage: see the head of relay_load.cpp\n");
  return 2;
}
