#pragma once
// Running a console program with its standard streams on pipes, without a shell.
//
// Command lines are whole texts in the Windows form (program first). Windows gets them as they
// are; on POSIX they are split into arguments by the Windows C runtime's rules, and every `\` in
// the program and the arguments becomes a `/`. The parse functions touch no file and are tested
// from tables.
//
// Thread: every class here belongs to the thread that made it, except WakeEvent::signal, which
// is safe from any thread.
// Actionable errors: the `error` results carry the system's number for the failing call: errno
// on POSIX (ENOENT for a missing program, EACCES for one that may not run, EMFILE/ENFILE when
// descriptors run out), GetLastError on Windows (ERROR_FILE_NOT_FOUND, which is also 2, ...).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Uncopyable.h"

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

// How the child's window is made: the process creation flags (CREATE_NEW_CONSOLE = 0x10,
// CREATE_NO_WINDOW = 0x08000000, a priority class...) and the show command of its window
// (SW_HIDE = 0). POSIX reads only "new console", as a session of the child's own, which it
// always makes.
struct ChildStartup {
  std::uint32_t creationFlags = 0x10;
  std::uint16_t showWindow = 0;
};

// An object that becomes signalled from any thread: an eventfd on POSIX, an event on Windows.
class WakeEvent : private Uncopyable {
 public:
  // Throws std::system_error when no descriptor can be had.
  WakeEvent();
  ~WakeEvent() override;
  void signal() noexcept;
  // The descriptor, or the event's HANDLE, as a number.
  std::intptr_t nativeHandle() const { return handle_; }

 private:
  std::intptr_t handle_ = -1;
};

// One run of a console program: the input pipe (the child's stdin; our write end stays open and
// silent), the output pipe (the child's stdout and stderr; we keep its write end open too, so
// the end of the run is the child's exit, never an end of data), and the child (on POSIX in a
// session of its own). The destructor kills a child that still runs (on POSIX with its process
// group), reaps it and closes every descriptor or handle.
class ConsoleChild : private Uncopyable {
 public:
  ConsoleChild();
  ~ConsoleChild() override;

  // Both pipes; returns 0 or errno. On failure nothing stays open.
  int createPipes();
  // Starts argv[0] (searched in PATH when it has no `/`); returns 0 or the error number. On
  // Windows the arguments are quoted into one command line that the child's runtime splits back.
  int start(const std::vector<std::string>& argv);
  // Starts a command line in the Windows form: handed to CreateProcessW unchanged on Windows,
  // split by splitCommandLine (with programExists) on POSIX.
  int startCommandLine(std::string_view commandLine, const ChildStartup& startup);
  bool started() const;
  int pid() const;

  // Samples the child without blocking; once it has ended, returns its exit code: the code it
  // passed to exit, 0 when it was killed (SIGKILL, TerminateProcess), on POSIX 128 + the signal
  // for another signal.
  std::optional<std::uint32_t> sample();
  bool ended() const;

  // The number of bytes waiting in the output pipe.
  std::size_t bytesWaiting() const;
  // Reads at most size bytes without blocking; returns the count (0 when none was waiting).
  std::size_t read(char* buffer, std::size_t size);

  // Sleeps until output is waiting, the child ends, `wake` is signalled or timeoutMs passed
  // (-1: no limit). Returns true when `wake` was signalled, and clears it.
  bool waitForActivity(const WakeEvent& wake, int timeoutMs);

  // Kills the child (on POSIX with its process group, SIGKILL; on Windows TerminateProcess) and
  // waits for its end (exit code then 0).
  void terminate() noexcept;
  // Closes the four pipe ends.
  void closePipes() noexcept;

 private:
  struct Native;  // the platform's descriptors or handles
  std::unique_ptr<Native> native_;
};

}  // namespace velmora
