#include <windows.h>

#include <atomic>
#include <string>
#include <system_error>

#include "platform/ProcessSpawn.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

// Quotes one argument so that the child's runtime reads it back unchanged (the rules that
// splitWindowsArguments implements).
std::string quoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      out.append(slashes * 2 + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::atomic<unsigned> pipeSerial{0};

}  // namespace

bool programExists(const std::string& path) {
  if (path.empty()) return false;
  const std::wstring wide = widen(path);
  if (path.find_first_of("\\/:") != std::string::npos) return isFile(wide) || isFile(wide + L".exe");
  wchar_t found[MAX_PATH];
  return SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr) > 0;
}

WakeEvent::WakeEvent() {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEventW");
  handle_ = reinterpret_cast<std::intptr_t>(event);
}

WakeEvent::~WakeEvent() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

void WakeEvent::signal() noexcept { SetEvent(reinterpret_cast<HANDLE>(handle_)); }

// The output pipe is a named pipe opened for overlapped reading on our side, so that the worker
// can sleep on "output arrived" beside the process and the wake event: a one-byte read is kept
// pending, and the byte it brings is handed out first by the next read.
struct ConsoleChild::Native {
  UniqueHandle inRead;
  UniqueHandle inWrite;
  UniqueHandle outRead;
  UniqueHandle outWrite;
  UniqueHandle process;
  UniqueHandle readEvent;  // signalled when the pending one-byte read completes
  DWORD pid = 0;
  bool ended = false;
  std::uint32_t exitCode = 0;
  OVERLAPPED pending{};
  bool readPending = false;
  char stash = 0;
  bool stashFull = false;

  // Takes the pending read's byte once it completed, without blocking.
  void settle() {
    if (!readPending) return;
    DWORD got = 0;
    if (GetOverlappedResult(outRead.get(), &pending, &got, FALSE)) {
      readPending = false;
      stashFull = got == 1;
    } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
      readPending = false;  // broken pipe: nothing more will come
    }
  }

  // Starts the one-byte read when none is pending and nothing is kept; true when it completed
  // at once (data was there).
  bool arm() {
    if (readPending || stashFull || !outRead.valid()) return stashFull;
    pending = OVERLAPPED{};
    pending.hEvent = readEvent.get();
    DWORD got = 0;
    if (ReadFile(outRead.get(), &stash, 1, &got, &pending)) {
      stashFull = got == 1;
      return stashFull;
    }
    if (GetLastError() == ERROR_IO_PENDING) readPending = true;
    return false;
  }

  // Ends a pending read before its buffer or handle goes away.
  void cancel() {
    if (!readPending) return;
    CancelIoEx(outRead.get(), &pending);
    DWORD got = 0;
    if (GetOverlappedResult(outRead.get(), &pending, &got, TRUE) && got == 1) stashFull = true;
    readPending = false;
  }
};

ConsoleChild::ConsoleChild() : native_(std::make_unique<Native>()) {}

ConsoleChild::~ConsoleChild() {
  terminate();
  closePipes();
}

bool ConsoleChild::started() const { return native_->process.valid(); }

int ConsoleChild::pid() const { return static_cast<int>(native_->pid); }

bool ConsoleChild::ended() const { return native_->ended; }

int ConsoleChild::createPipes() {
  Native& native = *native_;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead = nullptr;
  HANDLE inWrite = nullptr;
  if (!CreatePipe(&inRead, &inWrite, &inheritable, 0)) return static_cast<int>(GetLastError());
  UniqueHandle inReadOwner(inRead);
  UniqueHandle inWriteOwner(inWrite);
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

  const std::wstring name = L"\\\\.\\pipe\\velmora-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(pipeSerial.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
  UniqueHandle outRead(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                        4096, 4096, 0, nullptr));
  if (!outRead) return static_cast<int>(GetLastError());
  UniqueHandle outWrite(
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!outWrite) return static_cast<int>(GetLastError());
  UniqueHandle readEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!readEvent) return static_cast<int>(GetLastError());

  native.inRead = std::move(inReadOwner);
  native.inWrite = std::move(inWriteOwner);
  native.outRead = std::move(outRead);
  native.outWrite = std::move(outWrite);
  native.readEvent = std::move(readEvent);
  return 0;
}

int ConsoleChild::start(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return ERROR_FILE_NOT_FOUND;
  std::string commandLine;
  for (const auto& arg : argv) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += quoteArgument(arg);
  }
  return startCommandLine(commandLine, ChildStartup{CREATE_NO_WINDOW, SW_HIDE});
}

int ConsoleChild::startCommandLine(std::string_view commandLine, const ChildStartup& startup) {
  Native& native = *native_;
  if (!native.inRead || !native.outWrite) return ERROR_INVALID_HANDLE;
  std::wstring text = widen(commandLine);
  if (text.find_first_not_of(L" \t") == std::wstring::npos) return ERROR_FILE_NOT_FOUND;

  // Only the two pipe ends reach the child, whatever other threads hold inheritable meanwhile.
  HANDLE inherited[2] = {native.inRead.get(), native.outWrite.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attributeStorage(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.data());
  bool haveList = size > 0 && InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                            sizeof inherited, nullptr, nullptr);

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = haveList ? sizeof info : sizeof info.StartupInfo;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  info.StartupInfo.wShowWindow = startup.showWindow;
  info.StartupInfo.hStdInput = native.inRead.get();
  info.StartupInfo.hStdOutput = native.outWrite.get();
  info.StartupInfo.hStdError = native.outWrite.get();
  if (haveList) info.lpAttributeList = attributes;

  DWORD flags = startup.creationFlags | CREATE_UNICODE_ENVIRONMENT;
  if (haveList) flags |= EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION process{};
  // The command line goes to Windows as it is: CreateProcessW finds the program the way the
  // loader does, the child's runtime splits the arguments.
  const BOOL ok = CreateProcessW(nullptr, text.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                 &info.StartupInfo, &process);
  const DWORD error = ok ? 0 : GetLastError();
  if (haveList) DeleteProcThreadAttributeList(attributes);
  if (!ok) return static_cast<int>(error);
  CloseHandle(process.hThread);
  native.process.reset(process.hProcess);
  native.pid = process.dwProcessId;
  native.ended = false;
  return 0;
}

std::optional<std::uint32_t> ConsoleChild::sample() {
  Native& native = *native_;
  if (!native.process) return std::nullopt;
  if (native.ended) return native.exitCode;
  // Waiting for the handle, not comparing with STILL_ACTIVE: a program may exit with 259 too.
  if (WaitForSingleObject(native.process.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(native.process.get(), &code);
  native.exitCode = code;
  native.ended = true;
  return native.exitCode;
}

std::size_t ConsoleChild::bytesWaiting() const {
  Native& native = *native_;
  if (!native.outRead) return 0;
  native.settle();
  if (native.readPending) return 0;  // nothing came yet, or it would have completed the read
  DWORD available = 0;
  if (!PeekNamedPipe(native.outRead.get(), nullptr, 0, nullptr, &available, nullptr)) available = 0;
  return available + (native.stashFull ? 1 : 0);
}

std::size_t ConsoleChild::read(char* buffer, std::size_t size) {
  Native& native = *native_;
  if (!native.outRead || size == 0) return 0;
  native.settle();
  if (native.readPending) return 0;
  std::size_t count = 0;
  if (native.stashFull) {
    buffer[count++] = native.stash;
    native.stashFull = false;
  }
  DWORD available = 0;
  if (count < size && PeekNamedPipe(native.outRead.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(available, size - count));
    OVERLAPPED overlapped{};
    UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    overlapped.hEvent = done.get();
    DWORD got = 0;
    if (ReadFile(native.outRead.get(), buffer + count, want, &got, &overlapped) ||
        (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(native.outRead.get(), &overlapped, &got, TRUE)))
      count += got;
  }
  return count;
}

bool ConsoleChild::waitForActivity(const WakeEvent& wake, int timeoutMs) {
  Native& native = *native_;
  if (native.arm()) return false;  // output is waiting already
  HANDLE handles[3];
  DWORD count = 0;
  handles[count++] = reinterpret_cast<HANDLE>(wake.nativeHandle());
  if (native.readPending) handles[count++] = native.readEvent.get();
  if (native.process && !native.ended) handles[count++] = native.process.get();
  const DWORD result = WaitForMultipleObjects(count, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  return result == WAIT_OBJECT_0;  // the auto-reset wake event is cleared by the wait
}

void ConsoleChild::terminate() noexcept {
  Native& native = *native_;
  if (!native.process || native.ended) return;
  TerminateProcess(native.process.get(), 0);
  // Bounded: a process that may not be ended must not hang the worker.
  WaitForSingleObject(native.process.get(), 5000);
  native.ended = true;
  native.exitCode = 0;
}

void ConsoleChild::closePipes() noexcept {
  Native& native = *native_;
  native.cancel();
  native.inRead.reset();
  native.outWrite.reset();
  native.outRead.reset();
  native.inWrite.reset();
}

}  // namespace velmora
