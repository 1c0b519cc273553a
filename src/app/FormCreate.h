#pragma once
// The main window's create event: runs once, before the window is first shown.

#include <string>

namespace velmora {

class TForm1;

// Lamp blue; the policy monitor's lists; the credentials from beside the executable; the settings
// from config.ini. A failure to read the credentials is shown in the application's error box and
// ends the event there: the settings are then not restored and the controls keep their defaults.
void FormCreate(TForm1& form);  // NOLINT(readability-identifier-naming)
// The same with the credentials taken from the given executable directory (with its separator).
void FormCreate(TForm1& form, const std::string& executableDir);  // NOLINT(readability-identifier-naming)

}  // namespace velmora
