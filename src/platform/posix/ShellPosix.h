#pragma once
// The shell's execute operation on Linux. A request becomes an argument vector (never a shell
// command line) that runs detached: in a new session, with stdin/stdout/stderr on /dev/null, and
// never waited for.
//
// Translation: "cmd.exe" with "/C ipconfig/release" or "/C ipconfig/renew" gives up or
// re-acquires the addresses of all adapters (NetworkManager where it runs, else dhclient); a web
// address opens with xdg-open; any other file is run as a program, its parameters split by the
// Windows rules, "\" read as a path separator in the program and every argument.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Shell.h"
#include "platform/SystemError.h"

namespace velmora {

struct ShellCommand {
  std::vector<std::string> argv;  // empty: the request runs nothing on this platform
  std::string workingDirectory;   // empty: the client's current directory

  bool operator==(const ShellCommand&) const = default;
};

enum class AddressManager { NetworkManager, Dhclient };

// Pure: no file or process is looked at. Relative program paths are made absolute against
// currentDirectory.
ShellCommand translateShellRequest(const ShellRequest& request, const std::string& currentDirectory,
                                   AddressManager manager);

// Splits a parameter text into arguments by the Windows rules: blanks and tabs separate, double
// quotes group, 2n backslashes before a quote give n and the quote acts, 2n+1 give n and a
// literal quote, "" inside quotes is a literal quote, other backslashes are literal.
std::vector<std::string> splitShellParameters(std::string_view parameters);

// NetworkManager when its daemon runs on this machine, else dhclient.
AddressManager currentAddressManager();

// Starts the command detached. Returns no error once the program has been started, else the
// failing step and its errno (ENOENT for a program or working directory that does not exist). The program is never waited for and
// leaves no zombie. A program name without "/" is looked up in PATH, then /usr/sbin and /sbin.
SysError spawnDetached(const ShellCommand& command);

// The kill switch's address commands (release/renew): run without the caller waiting, on a thread
// of their own; what the command printed and how it ended are appended to `logPath`. As an
// ordinary user without NetworkManager, dhclient runs through velmora-helper (its socket at
// `helperSocket`) when it is there.
void runAddressCommand(const ShellCommand& command, bool release, const std::string& logPath,
                       const std::string& helperSocket);

// The kill switch's log, in the client's working directory beside config.ini.
inline constexpr const char* kAddressCommandLog = "killswitch.log";

class PosixShell final : public Shell {
 public:
  void execute(const ShellRequest& request) override;
};

}  // namespace velmora
