// Ending processes by executable name on Windows: the Toolhelp snapshot's file names, with real
// processes started from copies of a helper under names of our own.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/UniqueHandle.h"
#include "process/ProcessTerminator.h"
#include "support/ProcessCensus.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

class Terminator : public ::testing::Test {
 protected:
  // Ends any started process still running, so a failed test leaves no helper behind.
  void TearDown() override {
    for (auto& process : processes_) TerminateProcess(process.get(), 0);
  }

  // The copy is made once per name, so several starts can run from the same file.
  std::string program(const std::string& name) {
    std::string path = dir_.path() + "\\" + name;
    if (!std::filesystem::exists(path)) std::filesystem::copy_file(VEL_PRINT_LINES_PATH, path);
    return path;
  }

  HANDLE start(const std::string& path) {
    // The path is quoted because the temporary directory may contain spaces. `CreateProcessW` may
    // write into its command-line buffer, so a mutable `std::wstring` is passed.
    std::wstring commandLine = L"\"" + std::filesystem::path(path).wstring() + L"\" s:30000";
    STARTUPINFOW info{};
    info.cb = sizeof info;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &info, &process));
    // The thread handle is not needed. The process handle is kept in `processes_`, so the returned
    // raw handle stays valid for the whole test.
    CloseHandle(process.hThread);
    processes_.emplace_back(process.hProcess);
    return process.hProcess;
  }

  // True when the process ended with TerminateProcess's code 0 within the limit.
  static bool ended(HANDLE process) {
    // Waits at most 5 s for the process to end.
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) return false;
    // Starts at 1 so that a failed `GetExitCodeProcess` does not read as ending with code 0.
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    return code == 0;
  }

  std::string unique(const std::string& stem) { return stem + std::to_string(test::currentProcessId() % 100000); }

  test::TempDir dir_;
  std::vector<UniqueHandle> processes_;
};

TEST_F(Terminator, ProcessesAreEndedByTheirFileNameWithoutRegardToCase) {
  const std::string name = unique("VTA") + ".EXE";
  HANDLE first = start(program(name));
  HANDLE second = start(program(name));
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Both processes run from the same file and both must end, yet the call returns 1, not a count
  // of processes.
  EXPECT_EQ(TerminateProcessesByName(lower), 1);
  EXPECT_TRUE(ended(first));
  EXPECT_TRUE(ended(second));
  // A second call finds nothing to end and returns 0.
  EXPECT_EQ(TerminateProcessesByName(lower), 0) << "nothing left to end";
}

TEST_F(Terminator, NameWithoutItsExtensionOrAnotherNameMatchesNothing) {
  const std::string stem = unique("vtc");
  HANDLE process = start(program(stem + ".exe"));
  EXPECT_EQ(TerminateProcessesByName(stem), 0);
  EXPECT_EQ(TerminateProcessesByName(unique("vtd-none") + ".exe"), 0);
  EXPECT_EQ(TerminateProcessesByName(""), 0);
  // Timing out after 100 ms shows the process is still running.
  EXPECT_EQ(WaitForSingleObject(process, 100), static_cast<DWORD>(WAIT_TIMEOUT)) << "the process was ended";
}

}  // namespace
}  // namespace velmora
