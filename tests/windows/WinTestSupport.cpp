/*
 * Implements the helpers declared in WinTestSupport.h with plain Win32 calls: file and directory
 * utilities, a Child that starts a program with stdout and stderr sent to one temporary file,
 * polling and process-snapshot queries, window searches, and a screen capture saved as PNG. Child
 * merges this process's environment with the extra variables, and with asUser it starts the
 * program under the linked token that userToken returns. The window finders pass one Search record
 * to EnumWindows or EnumChildWindows as the LPARAM, and each callback stops at the first match.
 * Window text comes from a timed WM_GETTEXT, and presses are posted rather than sent.
 */
#include "WinTestSupport.h"

#include <objbase.h>
#include <tlhelp32.h>
#include <wincodec.h>

#include <atomic>
#include <cwctype>
#include <thread>
#include <vector>

#include "platform/win32/WideText.h"

namespace velmora::wintest {

std::string utf8(const std::wstring& text) { return narrow(text); }

std::wstring wide(const std::string& text) { return widen(text); }

// Each name joins the process id, a per-process counter and the tick count, for example
// velmora-wintest-1234-0-56789, so concurrent test processes and several fixtures in one process
// get different directories.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  path_ = std::wstring(base) + L"velmora-wintest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64());
  makeDirectories(path_);
}

TempDir::~TempDir() { removeTree(path_); }

// Works depth-first, deleting files and emptying subdirectories before RemoveDirectoryW, which
// removes only an empty directory. Clearing the attributes first lets read-only files be deleted,
// and the result of each call is ignored.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = path + L"\\" + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        removeTree(full);
      } else {
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string readFile(const std::wstring& path) {
  // The broad sharing flags let it read a file that another process still has open for writing,
  // such as a running child's output file.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

void copyFile(const std::wstring& from, const std::wstring& to) { CopyFileW(from.c_str(), to.c_str(), FALSE); }

void makeDirectories(const std::wstring& path) {
  // Creates each prefix that ends at a backslash and then the whole path, starting at index 3,
  // which assumes a drive root such as C:\. For C:\a\b it creates C:\a and then C:\a\b. For a
  // directory that already exists, CreateDirectoryW just fails.
  for (std::size_t i = 3; i <= path.size(); ++i)
    if (i == path.size() || path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

std::wstring programDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir = path;
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

namespace {

// Builds a Unicode environment block in which each NAME=value ends with a null, and one more null
// ends the block. The std::map sorts the names and lets an extra value replace an inherited one.
// Names are compared exactly, so an extra name that differs only in letter case is added next to
// the inherited one.
std::vector<wchar_t> environmentBlock(const std::map<std::wstring, std::wstring>& extra) {
  std::map<std::wstring, std::wstring> variables;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) {
    const std::wstring entry = p;
    // Searching from index 1 keeps an entry whose name begins with =, such as a per-drive current
    // directory, from being split at its first character.
    const std::size_t eq = entry.find(L'=', 1);
    if (eq != std::wstring::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : extra) variables[name] = value;
  std::vector<wchar_t> out;
  for (const auto& [name, value] : variables) {
    const std::wstring entry = name + L"=" + value;
    out.insert(out.end(), entry.begin(), entry.end());
    out.push_back(L'\0');
  }
  out.push_back(L'\0');
  return out;
}

}  // namespace

namespace {

// The not elevated token linked to this process's elevated one, as a primary token; null when
// there is none.
HANDLE userToken() {
  HANDLE own = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) == FALSE) return nullptr;
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  HANDLE primary = nullptr;
  // This fails when the process has no linked token, which leaves primary null so that Child falls
  // back to CreateProcessW.
  if (GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size) != FALSE) {
    // CreateProcessAsUserW takes only a primary token, so the linked token is duplicated as one.
    // The linked handle is closed whether or not the duplication succeeds.
    DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary);
    CloseHandle(linked.LinkedToken);
  }
  CloseHandle(own);
  return primary;
}

}  // namespace

Child::Child(const std::wstring& program, const std::wstring& arguments, const std::wstring& directory,
             const std::map<std::wstring, std::wstring>& extraEnvironment, bool asUser) {
  static std::atomic<int> counter{0};
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  outputPath_ = std::wstring(base) + L"velmora-wintest-out-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++) + L".txt";
  // The handle is inheritable so the child receives it. With FILE_APPEND_DATA as its only access,
  // every write from stdout or stderr lands at the current end of the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(outputPath_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = out;
  std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  std::vector<wchar_t> environment = environmentBlock(extraEnvironment);
  PROCESS_INFORMATION info{};
  // With asUser set and no linked token, as for a test process that is not elevated, the child
  // starts with this process's own token.
  HANDLE token = asUser ? userToken() : nullptr;
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  const wchar_t* cwd = directory.empty() ? nullptr : directory.c_str();
  // commandLine.data() is a writable buffer, which CreateProcessW requires. Passing TRUE for
  // inherit-handles hands the output file handle to the child.
  const BOOL created =
      token != nullptr ? CreateProcessAsUserW(token, program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                                              environment.data(), cwd, &startup, &info)
                       : CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                                        environment.data(), cwd, &startup, &info);
  if (token != nullptr) CloseHandle(token);
  if (created != FALSE) {
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
    CloseHandle(info.hThread);
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
}

Child::~Child() {
  if (process_ != nullptr) {
    // A child still running at destruction is killed with exit code 1 and waited for up to 5 s.
    // Only then is its handle closed and its output file deleted.
    if (running()) terminate();
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  DeleteFileW(outputPath_.c_str());
}

bool Child::waitForExit(std::chrono::milliseconds timeout) {
  return process_ != nullptr && WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

bool Child::running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

DWORD Child::exitCode() const {
  // STILL_ACTIVE is returned both for a child that never started and for one that is still
  // running.
  DWORD code = STILL_ACTIVE;
  if (process_ != nullptr) GetExitCodeProcess(process_, &code);
  return code;
}

void Child::terminate() {
  if (process_ != nullptr) TerminateProcess(process_, 1);
}

std::string Child::output() const { return readFile(outputPath_); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is checked before the deadline, so it gets at least one try even with a zero
    // timeout. Polling every 50 ms, a 10 s timeout allows about 200 tries.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

bool processRuns(const std::wstring& exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  // Walks a snapshot of all processes and stops at the first one whose executable name,
  // lower-cased, equals exeName lower-cased.
  for (BOOL more = Process32FirstW(snapshot, &entry); more != FALSE && !found; more = Process32NextW(snapshot, &entry))
    found = lower(entry.szExeFile) == lower(exeName);
  CloseHandle(snapshot);
  return found;
}

void endProcesses(const std::wstring& exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more != FALSE; more = Process32NextW(snapshot, &entry)) {
    // The test process itself is skipped, so an exeName that matches its own executable can't end
    // the test.
    if (lower(entry.szExeFile) != lower(exeName) || entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(process, 1);
      // Waits up to 5 s for each process, so the function returns only after every terminated
      // process is gone or its wait has run out.
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

bool processAlive(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // A pid that can't be opened, for example one whose process is already gone, counts as not
  // alive.
  if (process == nullptr) return false;
  const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

std::wstring windowText(HWND hwnd) {
  wchar_t buffer[1024] = {};
  // If the window hangs, SMTO_ABORTIFHUNG and the 2 s limit make the call return with the zeroed
  // buffer, which gives empty text. Longer text is cut to 1023 characters.
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
  return buffer;
}

namespace {

std::wstring className(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetClassNameW(hwnd, buffer, 256);
  return buffer;
}

// Holds one search's criteria and its result. A pid of 0 and an empty className match any window,
// and found stays null when nothing matches.
struct Search {
  DWORD pid;
  std::wstring className;
  std::wstring text;
  HWND found = nullptr;
  bool hiddenToo = false;
};

BOOL CALLBACK matchTop(HWND hwnd, LPARAM context) {
  auto& search = *reinterpret_cast<Search*>(context);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // Class names are compared ignoring case and captions exactly. Hidden windows are skipped unless
  // hiddenToo is set, and returning FALSE ends EnumWindows at the first match.
  if ((search.pid == 0 || pid == search.pid) && (search.hiddenToo || IsWindowVisible(hwnd) != FALSE) &&
      (search.className.empty() || lower(className(hwnd)) == lower(search.className)) &&
      (search.text.empty() || windowText(hwnd) == search.text)) {
    search.found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK matchChild(HWND hwnd, LPARAM context) {
  auto& search = *reinterpret_cast<Search*>(context);
  // Unlike matchTop, the text must match exactly even when it is empty, and neither visibility nor
  // process is checked.
  if ((search.className.empty() || lower(className(hwnd)) == lower(search.className)) && windowText(hwnd) == search.text) {
    search.found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collectStatic(HWND hwnd, LPARAM context) {
  auto& texts = *reinterpret_cast<std::wstring*>(context);
  if (lower(className(hwnd)) == L"static") {
    const std::wstring text = windowText(hwnd);
    // Empty texts are skipped and the rest are joined by \n, so statics reading "A", "" and "B"
    // give "A\nB".
    if (!text.empty()) texts += (texts.empty() ? L"" : L"\n") + text;
  }
  return TRUE;
}

}  // namespace

HWND findTopWindow(DWORD pid, const std::wstring& windowClass, const std::wstring& caption) {
  Search search{pid, windowClass, caption};
  EnumWindows(&matchTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND findAnyTopWindow(DWORD pid, const std::wstring& windowClass) {
  Search search{pid, windowClass, L""};
  search.hiddenToo = true;
  EnumWindows(&matchTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND findChild(HWND parent, const std::wstring& windowClass, const std::wstring& text) {
  Search search{0, windowClass, text};
  EnumChildWindows(parent, &matchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring boxText(HWND box) {
  std::wstring texts;
  EnumChildWindows(box, &collectStatic, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

void pressOk(HWND box) {
  HWND ok = GetDlgItem(box, IDOK);
  // Posting returns without waiting for the box's process to handle the click. A box with no IDOK
  // control gets the WM_COMMAND itself.
  if (ok != nullptr)
    PostMessageW(ok, BM_CLICK, 0, 0);
  else
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

void click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

namespace {

// Writes the bitmap as a PNG file through the Windows Imaging Component.
bool writePng(HBITMAP bitmap, int w, int h, const std::wstring& path) {
  // CoUninitialize runs only if this call succeeded, and S_FALSE counts as success for a thread
  // that was already initialised the same way, so the calls stay balanced.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool ok = false;
  IWICImagingFactory* factory = nullptr;
  IWICBitmap* source = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  // The && chain stops at the first step that fails. ok is set only when every step, through both
  // Commit calls, succeeded, and the releases below free whatever was created.
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &source)) &&
      SUCCEEDED(factory->CreateStream(&stream)) && SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
      SUCCEEDED(frame->SetSize(static_cast<UINT>(w), static_cast<UINT>(h))) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
      SUCCEEDED(frame->WriteSource(source, nullptr)) && SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()))
    ok = true;
  if (frame != nullptr) frame->Release();
  if (encoder != nullptr) encoder->Release();
  if (stream != nullptr) stream->Release();
  if (source != nullptr) source->Release();
  if (factory != nullptr) factory->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

}  // namespace

bool saveWindowImage(HWND hwnd, const std::wstring& path) {
  RECT r{};
  if (GetWindowRect(hwnd, &r) == FALSE) return false;
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copies the screen pixels inside the window's rectangle, so anything covering the window is
  // captured just as the screen shows it.
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Deleting the file first means exists() below can't be satisfied by a file left from an earlier
  // run.
  DeleteFileW(path.c_str());
  const bool ok = writePng(bitmap, w, h, path);
  DeleteObject(bitmap);
  return ok && exists(path);
}

}  // namespace velmora::wintest
