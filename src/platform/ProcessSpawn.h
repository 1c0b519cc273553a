#pragma once
// Running a console program with its standard streams on pipes, without a shell.
//
// Command lines are whole texts in the Windows form (program first); they are split into
// arguments by the Windows C runtime's rules, and every `\` in the program and the arguments
// becomes a `/`. The parse functions touch no file and are tested from tables; the rest is the
// POSIX implementation.
//
// Thread: every class here belongs to the thread that made it, except WakeEvent::signal, which
// is safe from any thread.
// Actionable errors: the `error` results carry errno of the failing call (ENOENT for a missing
// program, EACCES for one that may not run, EMFILE/ENFILE when descriptors run out).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

namespace velmora {

// Splits the arguments that follow the program by the Windows runtime's rules: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote give n backslashes and a quote
// that groups, 2n+1 give n backslashes and a literal quote, "" inside quotes gives a literal
// quote. Backslashes are left as they are.
std::vector<std::string> splitWindowsArguments(std::string_view text);

// Every `\` becomes `/`.
std::string toPosixPath(std::string_view path);

// The program and its arguments, ready for exec: argv[0] is the program, all with `/` for `\`.
// An unquoted program that contains a blank is found the way the Windows loader finds it: the
// growing blank-separated prefixes of the text are tried as the program, and the first for
// which `exists` holds is taken; when none exists, the first word is the program. Returns an
// empty vector for a command line of blanks only.
std::vector<std::string> splitCommandLine(std::string_view commandLine,
                                          const std::function<bool(const std::string&)>& exists);

// True when the path names a file that is not a directory; a name without `/` is looked up in
// the directories of PATH.
bool programExists(const std::string& posixPath);

// A descriptor that becomes readable when signalled from any thread (an eventfd).
class WakeEvent {
 public:
  // Throws std::system_error when no descriptor can be had.
  WakeEvent();
  void signal() noexcept;
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// One run of a console program: the input pipe (the child's stdin; our write end stays open and
// silent), the output pipe (the child's stdout and stderr; we keep its write end open too, so
// the end of the run is the child's exit, never an end of data), and the child in a session
// of its own. The destructor kills a child that still runs (with its process group), reaps it
// and closes every descriptor.
class ConsoleChild {
 public:
  ConsoleChild() = default;
  ~ConsoleChild();
  ConsoleChild(const ConsoleChild&) = delete;
  ConsoleChild& operator=(const ConsoleChild&) = delete;

  // Both pipes. On failure nothing stays open (EMFILE, ENFILE: too many descriptors).
  SysError createPipes();
  // Starts argv[0] (searched in PATH when it has no `/`). ENOENT and EACCES: no such program.
  SysError start(const std::vector<std::string>& argv);
  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

  // Samples the child without blocking; once it has ended, returns its exit code: the code it
  // passed to exit, 0 when it was killed with SIGKILL, 128 + the signal for another signal.
  std::optional<std::uint32_t> sample();
  bool ended() const { return reaped_; }

  // The number of bytes waiting in the output pipe.
  std::size_t bytesWaiting() const;
  // Reads at most size bytes without blocking; returns the count (0 when none was waiting).
  std::size_t read(char* buffer, std::size_t size);

  // Sleeps until output is waiting, the child ends, `wake` is signalled or timeoutMs passed
  // (-1: no limit). Returns true when `wake` was signalled, and clears it.
  bool waitForActivity(const WakeEvent& wake, int timeoutMs);

  // Kills the child and its process group with SIGKILL and reaps it (exit code then 0).
  void terminate() noexcept;
  // Closes the four pipe descriptors.
  void closePipes() noexcept;

 private:
  UniqueFd inRead_;
  UniqueFd inWrite_;
  UniqueFd outRead_;
  UniqueFd outWrite_;
  int pid_ = -1;
  UniqueFd pidfd_;
  bool reaped_ = false;
  std::uint32_t exitCode_ = 0;
};

}  // namespace velmora
