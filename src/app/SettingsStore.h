#pragma once
// The two files the client keeps: config.ini (section "Configurations", twelve keys) in the
// current directory, and the OpenVPN credentials file AppProfile\account.dat (user name line,
// password line, each ended by CR LF). UI thread only.

#include <string>

namespace velmora {

class TForm1;

inline constexpr const char* kSettingsSection = "Configurations";

// The current directory + "\config.ini", taken now.
std::string settingsFilePath();
// The current directory + "\AppProfile\account.dat", taken now.
std::string accountFileWritePath();

// Writes the twelve keys of config.ini in their order from the controls (the password as base64),
// then rewrites account.dat. Throws EIniFileException at the first refused key (nothing after it is
// written) and EInOutError when account.dat cannot be written.
void saveSettings(TForm1& form);

// Restores the controls from config.ini, each read defaulting to the control's current state. A
// missing or unreadable file restores nothing. Never runs the kill switch's click handler.
void restoreSettings(TForm1& form);

// Reads account.dat: the first line into txt_user, the second into txt_pass (a missing line reads
// empty). Throws EInOutError when the file cannot be opened or read; a failure after the first line
// leaves txt_user set.
void readAccountFile(TForm1& form, const std::string& path);

// Rewrites account.dat whole (mode 0600, replaced atomically). Throws EInOutError.
void writeAccountFile(const std::string& path, const std::string& userName, const std::string& password);

}  // namespace velmora
