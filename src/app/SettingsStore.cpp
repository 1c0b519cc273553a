#include "app/SettingsStore.h"

#include <string_view>

#include "base/Base64.h"
#include "app/InOutError.h"
#include "app/IniFile.h"
#include "app/TForm1.h"
#include "platform/FileAccess.h"
#include "platform/Paths.h"

namespace velmora {

namespace {

struct TextLine {
  std::string_view text;
  bool ended = false;  // its line end was read
};

// Takes the next line off the front of the text; a line ends at LF or CR LF. A line missing at
// the end reads as empty.
TextLine takeLine(std::string_view& rest) {
  const auto lf = rest.find('\n');
  if (lf == std::string_view::npos) {
    TextLine line{rest, false};
    rest = {};
    return line;
  }
  std::string_view text = rest.substr(0, lf);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  rest.remove_prefix(lf + 1);
  return {text, true};
}

}  // namespace

std::string settingsFilePath() { return currentDirectory() + "\\config.ini"; }

std::string accountFileWritePath() { return currentDirectory() + "\\AppProfile\\account.dat"; }

void saveSettings(TForm1& form) {
  const IniFile ini(settingsFilePath());
  ini.writeString(kSettingsSection, "Username", form.txt_user.Text());
  ini.writeString(kSettingsSection, "Password", EncodeBase64(form.txt_pass.Text()));
  ini.writeInteger(kSettingsSection, "Server Location", form.host.ItemIndex());
  ini.writeBool(kSettingsSection, "Protocol1", form.udp.Checked());
  ini.writeBool(kSettingsSection, "Protocol2", form.tcp.Checked());
  ini.writeBool(kSettingsSection, "Protocol3", form.htcp.Checked());
  ini.writeBool(kSettingsSection, "Protocol4", form.stcp.Checked());
  ini.writeBool(kSettingsSection, "nxmode1", form.mode1.Checked());
  ini.writeBool(kSettingsSection, "nxmode2", form.mode2.Checked());
  ini.writeBool(kSettingsSection, "nxmode3", form.mode3.Checked());
  ini.writeBool(kSettingsSection, "KillSwitchON", form.killswitch.SliderOn());
  ini.writeBool(kSettingsSection, "KillSwitchOFF", form.killswitch.SliderOn());
  writeAccountFile(accountFileWritePath(), form.txt_user.Text(), form.txt_pass.Text());
}

void restoreSettings(TForm1& form) {
  const IniFile ini(settingsFilePath());
  form.txt_user.setText(ini.readString(kSettingsSection, "Username", form.txt_user.Text()));
  form.host.setItemIndex(ini.readInteger(kSettingsSection, "Server Location", form.host.ItemIndex()));
  form.udp.setChecked(ini.readBool(kSettingsSection, "Protocol1", form.udp.Checked()));
  form.tcp.setChecked(ini.readBool(kSettingsSection, "Protocol2", form.tcp.Checked()));
  form.htcp.setChecked(ini.readBool(kSettingsSection, "Protocol3", form.htcp.Checked()));
  form.stcp.setChecked(ini.readBool(kSettingsSection, "Protocol4", form.stcp.Checked()));
  form.mode1.setChecked(ini.readBool(kSettingsSection, "nxmode1", form.mode1.Checked()));
  form.mode2.setChecked(ini.readBool(kSettingsSection, "nxmode2", form.mode2.Checked()));
  form.mode3.setChecked(ini.readBool(kSettingsSection, "nxmode3", form.mode3.Checked()));
  // The model's setter, not the slider's click handler: a restore never runs a network command.
  form.killswitch.setSliderOn(ini.readBool(kSettingsSection, "KillSwitchON", form.killswitch.SliderOn()));
  form.killswitch.setSliderOn(ini.readBool(kSettingsSection, "KillSwitchOFF", form.killswitch.SliderOn()));
}

void readAccountFile(TForm1& form, const std::string& path) {
  const FileReadResult file = readWholeFile(path);
  if (!file.opened) throw EInOutError(inOutErrorCode(file.error, FileStep::Open, parentDirectoryExists(path)));
  std::string_view rest = file.data;
  const TextLine user = takeLine(rest);
  if (file.error != 0 && !user.ended) throw EInOutError(inOutErrorCode(file.error, FileStep::Transfer, true));
  form.txt_user.setText(std::string(user.text));
  const TextLine password = takeLine(rest);
  if (file.error != 0 && !password.ended) throw EInOutError(inOutErrorCode(file.error, FileStep::Transfer, true));
  form.txt_pass.setText(std::string(password.text));
}

void writeAccountFile(const std::string& path, const std::string& userName, const std::string& password) {
  const int error = replaceFileAtomically(path, userName + "\r\n" + password + "\r\n");
  if (error != 0) throw EInOutError(inOutErrorCode(error, FileStep::Create, parentDirectoryExists(path)));
}

}  // namespace velmora
