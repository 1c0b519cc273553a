#include "app/IniFile.h"

#include <cerrno>

#include "platform/FileAccess.h"
#include "platform/Paths.h"

namespace velmora {

std::string IniFile::readString(std::string_view section, std::string_view key, const std::string& defaultValue) const {
  const FileReadResult file = readWholeFile(fileName_);
  if (file.error != 0) return defaultValue;
  return findProfileString(file.data, section, key).value_or(defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const FileReadResult file = readWholeFile(fileName_);
  if (file.error != 0) return defaultValue;
  const auto text = findProfileString(file.data, section, key);
  if (!text) return defaultValue;
  return parseProfileInteger(*text).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) const {
  // Under the file's update lock, so that another writer's keys are never lost between our read
  // and our replacement.
  const int error = updateFileLocked(fileName_, [&](const FileReadResult& file) -> std::optional<std::string> {
    // Only a file that does not exist yet may be started afresh; rewriting one that could not be
    // read would lose its other lines.
    if (file.error != 0 && !(file.error == ENOENT && !file.opened)) throw refused();
    std::string updated = setProfileString(file.data, section, key, value);
    if (file.opened && updated == file.data) return std::nullopt;
    return updated;
  });
  if (error != 0) throw refused();
}

EIniFileException IniFile::refused() const {
  // The path as the user finds it on this system.
  return EIniFileException("Unable to write to " + nativePath(fileName_));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) const {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) const {
  writeString(section, key, value ? "1" : "0");
}

}  // namespace velmora
