#pragma once
// The system's own profile (initialisation file) functions, where the platform has them: on
// Windows GetPrivateProfileStringW and WritePrivateProfileStringW. Elsewhere there are none and
// the client's own reader and writer stand in for them.
//
// Thread: any. Paths may be relative: they are taken from the current directory (the Windows
// functions alone would look for a bare file name in the Windows directory).

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class SystemProfile {
 public:
  virtual ~SystemProfile() = default;
  // The key's value as the system reads it; nullopt when the file, section or key is missing.
  virtual std::optional<std::string> read(std::string_view path, std::string_view section, std::string_view key) = 0;
  // Writes the key; false when the system refused.
  virtual bool write(std::string_view path, std::string_view section, std::string_view key, std::string_view value) = 0;
};

// The platform's profile functions, or null where the platform has none.
SystemProfile* systemProfileFunctions();

}  // namespace velmora
