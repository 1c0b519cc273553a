#pragma once
// Helpers of the Windows tests, which run under Wine: temporary directories, child processes
// with captured output, and finding and pressing windows of other processes.

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Uncopyable.h"

namespace velmora::wintest {

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);

// A fresh directory under the temporary folder, removed with everything in it at the end.
class TempDir : private Uncopyable {
 public:
  TempDir();
  ~TempDir() override;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

void removeTree(const std::wstring& path);
bool exists(const std::wstring& path);
void writeFile(const std::wstring& path, const std::string& bytes);
std::string readFile(const std::wstring& path);
void copyFile(const std::wstring& from, const std::wstring& to);
void makeDirectories(const std::wstring& path);
// The directory of the running test program, with a trailing separator.
std::wstring programDirectory();

// A child process, its stdout and stderr going to one file. Ended (if still running) and waited
// for when the object goes.
class Child {
 public:
  // extraEnvironment is added to (or replaces in) this process's environment. asUser: with the
  // user's own, not elevated, rights (the linked token of an elevated administrator, as Windows
  // starts programs for a user with UAC on); the tests run elevated under Wine.
  Child(const std::wstring& program, const std::wstring& arguments, const std::wstring& directory,
        const std::map<std::wstring, std::wstring>& extraEnvironment = {}, bool asUser = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_; }
  // True when it ended within the timeout.
  bool waitForExit(std::chrono::milliseconds timeout);
  bool running() const;
  DWORD exitCode() const;
  void terminate();
  std::string output() const;

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  std::wstring outputPath_;
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
// Whether a process with this executable file name runs (letter case ignored).
bool processRuns(const std::wstring& exeName);
bool processAlive(DWORD pid);
// Ends every process with this executable file name (a test's leftovers; Wine lists only the
// processes of the test's own prefix).
void endProcesses(const std::wstring& exeName);

// A visible top-level window of the process (0: any process) with this class and caption
// (empty: any).
HWND findTopWindow(DWORD pid, const std::wstring& className, const std::wstring& caption);
// The same, hidden windows included.
HWND findAnyTopWindow(DWORD pid, const std::wstring& className);
// A child window (at any depth) with this class and exact text.
HWND findChild(HWND parent, const std::wstring& className, const std::wstring& text);
std::wstring windowText(HWND hwnd);
// Every text of the STATIC children of a message box, joined by line breaks.
std::wstring boxText(HWND box);
// Presses a message box's OK button the way a click does.
void pressOk(HWND box);
// Clicks a button of another process (BM_CLICK).
void click(HWND button);
// Saves what the screen shows of the window as a PNG file.
bool saveWindowImage(HWND hwnd, const std::wstring& path);

}  // namespace velmora::wintest
