// The Windows services the window uses: the single-instance mutex, the shell, the window list,
// the notification area, message boxes in test mode, files and paths.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/FileAccess.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/WindowList.h"
#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32TrayFacility.h"
#include "platform/win32/Win32UiLoop.h"
#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstanceWin32, TheSecondHolderIsRefusedAndScopesAreApart) {
  // The pid in the name keeps concurrent test runs from sharing one mutex.
  const std::string name = "VelmoraTest" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(acquireSingleInstance(name).state, InstanceLockState::Acquired);
  // As with the POSIX lock, the same process is refused a second time.
  EXPECT_EQ(acquireSingleInstance(name).state, InstanceLockState::HeldByAnother);
  // A scope string gives a mutex apart from the unscoped one and from every other scope, so scope
  // one and scope two are each acquired once.
  EXPECT_EQ(acquireSingleInstance(name, "C:\\scope\\one").state, InstanceLockState::Acquired);
  EXPECT_EQ(acquireSingleInstance(name, "C:\\scope\\one").state, InstanceLockState::HeldByAnother);
  EXPECT_EQ(acquireSingleInstance(name, "C:\\scope\\two").state, InstanceLockState::Acquired);
  // The mutex is a named kernel object: another process sees it too.
  HANDLE seen = OpenMutexW(SYNCHRONIZE, FALSE, std::wstring(name.begin(), name.end()).c_str());
  EXPECT_NE(seen, nullptr);
  if (seen) CloseHandle(seen);
}

TEST(ShellWin32, ExecuteStartsTheProgramWithItsParametersAndDirectory) {
  test::TempDir dir;
  const std::string out = dir.path() + "\\out.txt";
  // cmd runs with the temporary directory as its working directory, so the relative out.txt lands
  // there; the test counts results above 32 as success and 32 or below as failure, as ShellExecute
  // does.
  const INT_PTR result =
      executeShellRequest({false, "", "cmd.exe", "/C echo started> out.txt", dir.path(), SW_HIDE}, nullptr);
  EXPECT_GT(result, 32);
  bool written = false;
  // Polls up to 500 times at 10 ms, about five seconds, since the started program runs on its own
  // after the call returns.
  for (int i = 0; i < 500 && !written; ++i) {
    written = std::filesystem::exists(out) && std::filesystem::file_size(out) > 0;
    if (!written) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(written);
  // Only the first seven bytes are compared, because echo also writes a line end.
  EXPECT_EQ(readWholeFile(out).data.substr(0, 7), "started");
  EXPECT_LE(executeShellRequest({false, "", dir.path() + "\\missing.exe", "", "", SW_HIDE}, nullptr), 32);
}

TEST(WindowListWin32, FindsATopLevelWindowWithItsTitleAndClass) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelmoraListProbe";
  RegisterClassExW(&wc);
  // The é in the title checks the enumerator's conversion to UTF-8, matched against the two-byte
  // form on the comparison line below. The window is never shown.
  HWND window = CreateWindowExW(0, L"VelmoraListProbe", L"uTorrent 3.5 \u00e9t\u00e9", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  int found = 0;
  int visited = 0;
  makePlatformWindowEnumerator()->enumerate([&](const TopLevelWindow& w) {
    ++visited;
    if (w.className == "VelmoraListProbe") {
      ++found;
      EXPECT_EQ(w.text, "uTorrent 3.5 \xc3\xa9t\xc3\xa9");
    }
    return true;
  });
  EXPECT_EQ(found, 1) << "hidden windows are listed too";
  int stoppedAfter = 0;
  // Returning false from the callback stops the walk: the first call already returns false, so the
  // count stays at one.
  makePlatformWindowEnumerator()->enumerate([&](const TopLevelWindow&) { return ++stoppedAfter < 1; });
  EXPECT_EQ(stoppedAfter, 1);
  EXPECT_GE(visited, 1);
  DestroyWindow(window);
}

TEST(TrayFacilityWin32, AddModifyDeleteAndMouseMessages) {
  Win32TrayFacility tray(LoadIcon(nullptr, IDI_APPLICATION));
  std::vector<unsigned> mouse;
  tray.setMouseHandler([&](unsigned m) { mouse.push_back(m); });
  TrayIconData data;
  data.tip = "Velmora";
  data.iconPath = "C:\\no\\such.ico";  // cannot be loaded: the fallback is shown
  tray.notifyIcon(TrayOp::Add, data);
  EXPECT_TRUE(tray.iconAdded());
  EXPECT_TRUE(tray.lastCallSucceeded());
  data.tip = std::string(200, 'x');  // longer than the shell's field: cut, not overflowing
  tray.notifyIcon(TrayOp::Modify, data);
  EXPECT_TRUE(tray.lastCallSucceeded());
  // The shell reports mouse actions through the callback message, the mouse message in lParam.
  SendMessageW(tray.window(), data.callbackMessage, 1, WM_LBUTTONDOWN);
  SendMessageW(tray.window(), data.callbackMessage, 1, WM_RBUTTONUP);
  EXPECT_EQ(mouse, (std::vector<unsigned>{WM_LBUTTONDOWN, WM_RBUTTONUP}));
  tray.notifyIcon(TrayOp::Delete, data);
  EXPECT_FALSE(tray.iconAdded());
  // After Delete, the callback message reaches no mouse handler.
  SendMessageW(tray.window(), data.callbackMessage, 1, WM_LBUTTONDOWN);
  EXPECT_EQ(mouse.size(), 2u) << "a deleted icon reports nothing";
}

TEST(DialogsWin32, TestModeWritesTheBoxAndAnswersOk) {
  // Test mode is read when Win32Dialogs is built, so the variable can be unset right after
  // construction and the object keeps answering IDOK.
  test::setEnvironment("VELMORA_AUTOCLOSE_BOXES", "1");
  Win32Dialogs dialogs;
  test::unsetEnvironment("VELMORA_AUTOCLOSE_BOXES");
  testing::internal::CaptureStderr();
  EXPECT_EQ(dialogs.messageBox("line one\r\nline two", "Velmora", MB_ICONSTOP | MB_OK), IDOK);
  dialogs.beep(MB_ICONEXCLAMATION);
  // 16 and 48 are the values of MB_ICONSTOP and MB_ICONEXCLAMATION; CR and LF in the text are
  // written as escapes, so each box stays on one line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "BOX Velmora|16|line one\\r\\nline two\nBEEP 48\n");
}

TEST(FileAccessWin32, ReadReplaceAndErrorsInErrnoTerms) {
  test::TempDir dir;
  const std::string file = dir.path() + "\\sub\u00e9.ini";  // non-ASCII names survive the W functions
  // A missing file reports ENOENT with opened false, so Windows errors come back as errno values.
  EXPECT_EQ(readWholeFile(file).error, ENOENT);
  EXPECT_FALSE(readWholeFile(file).opened);
  ASSERT_EQ(replaceFileAtomically(file, "a=1\r\n"), 0);
  EXPECT_EQ(readWholeFile(file).data, "a=1\r\n");
  ASSERT_EQ(replaceFileAtomically(file, std::string(100000, 'z')), 0);
  // The second write replaces the first rather than appending, so the size is exactly 100000.
  EXPECT_EQ(readWholeFile(file).data.size(), 100000u);
  EXPECT_EQ(replaceFileAtomically(dir.path() + "\\missing\\f.ini", "x"), ENOENT);
  EXPECT_TRUE(parentDirectoryExists(file));
  EXPECT_FALSE(parentDirectoryExists(dir.path() + "\\missing\\f.ini"));
  // Reading a directory reports EISDIR, not ENOENT.
  EXPECT_EQ(readWholeFile(dir.path()).error, EISDIR);
  // The locked update sees the file and replaces it; declining leaves it as it was.
  EXPECT_EQ(updateFileLocked(file, [](const FileReadResult& r) -> std::optional<std::string> {
              return r.data.substr(0, 3) + "+";
            }), 0);
  EXPECT_EQ(readWholeFile(file).data, "zzz+");
  // Returning nullopt declines the update; the call still reports 0 and the content stays "zzz+".
  EXPECT_EQ(updateFileLocked(file, [](const FileReadResult&) -> std::optional<std::string> { return std::nullopt; }), 0);
  EXPECT_EQ(readWholeFile(file).data, "zzz+");
  int leftovers = 0;
  // Any .tmp entry counts as a leftover of the replace and update calls above.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) leftovers += e.path().extension() == ".tmp";
  EXPECT_EQ(leftovers, 0) << "temporary files were left behind";
}

TEST(PathsWin32, DirectoriesInWindowsForm) {
  const std::string exe = executableDirectory();
  ASSERT_FALSE(exe.empty());
  // The executable directory ends in a backslash, so a file name can be appended directly, as on
  // the next line.
  EXPECT_EQ(exe.back(), '\\');
  EXPECT_TRUE(std::filesystem::exists(exe + "vel_platform_tests.exe"));
  test::TempDir dir;
  {
    test::ScopedCurrentDirectory cwd(dir.path());
    EXPECT_TRUE(std::filesystem::equivalent(currentDirectory(), dir.path()));
    EXPECT_NE(currentDirectory().back(), '\\');
  }
  test::ScopedCurrentDirectory root("C:\\");
  EXPECT_EQ(currentDirectory(), "C:\\");
  // A relative path already in Windows form comes back unchanged.
  EXPECT_EQ(nativePath("AppProfile\\account.dat"), "AppProfile\\account.dat");
}

}  // namespace
}  // namespace velmora
