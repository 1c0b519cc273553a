#pragma once
// A profile (initialisation file) reader and writer on one file, in the format of ProfileText.h.
// It holds nothing but the path: every read reads the file, and every write reaches the file at
// once. The path may use "\" as separator. UI thread only.
//
// Reads never fail: a missing or unreadable file, section or key gives the default.
// Writes replace the whole file atomically (mode 0600; a link is replaced, not written through),
// each under the file's update lock against other writers; a refused write throws EIniFileException
// with the text "Unable to write to <path>", the path in the platform's own form.

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/ProfileText.h"

namespace velmora {

class EIniFileException : public std::runtime_error {  // NOLINT(readability-identifier-naming)
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& fileName() const { return fileName_; }

  std::string readString(std::string_view section, std::string_view key, const std::string& defaultValue) const;
  // Text that is no number, an empty value and a missing key give the default.
  int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // Any integer other than 0 is true.
  bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

  void writeString(std::string_view section, std::string_view key, std::string_view value) const;
  void writeInteger(std::string_view section, std::string_view key, int value) const;
  // Written as "1" or "0".
  void writeBool(std::string_view section, std::string_view key, bool value) const;

 private:
  EIniFileException refused() const;

  std::string fileName_;
};

}  // namespace velmora
