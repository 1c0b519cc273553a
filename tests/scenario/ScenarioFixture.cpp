/*
 * Sets up and drives a headless client for scenario tests. SetUp copies the scripted program into
 * place under the temporary directory and beside the test executable, and points
 * VELMORA_SCRIPT_DIR at a scripts folder. It then makes the temporary directory current and builds
 * the form with recording services. Tests write scripts with script(), press the start button with
 * click(), and advance the watcher with tick(), while waitFor and waitForLog run the event loop
 * until a condition holds. TearDown closes the form, drains the loop, restores the old working
 * directory and only then drops the temporary directory.
 */
#include "ScenarioFixture.h"

#include <filesystem>
#include <fstream>

#include "app/PolicyLists.h"
#include "app/WindowClose.h"
#include "platform/Paths.h"
#include "session/ConnectDisconnect.h"
#include "supervision/FormEvents.h"
#include "supervision/OutputWatcher.h"

namespace fs = std::filesystem;

namespace velmora::test {

namespace {

// Copies the scripted program to target, creating parent directories first and adding owner read,
// write and execute so the copy can be started; any file already there is replaced.
void install(const fs::path& target) {
  fs::create_directories(target.parent_path());
  // Removed first: mingw's runtime refuses overwrite_existing on an existing file.
  fs::remove(target);
  fs::copy_file(SCRIPTED_PROGRAM, target);
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace

void ScenarioTest::SetUp() {
  oldCwd_ = fs::current_path().string();
  dir_ = std::make_unique<TempDir>();
  scriptDir_ = dir_->path() + "/scripts";
  fs::create_directories(scriptDir_);
  setEnvironment("VELMORA_SCRIPT_DIR", scriptDir_);
  // Installed under the temporary directory, which becomes current at the end of SetUp, so the
  // relative AppProfile path in the client's command line reaches this copy.
  install(fs::path(dir_->path()) / "AppProfile" / "openvpn.exe");
  // Both pre-tunnel copies go beside the test executable, because the pre-tunnel command lines are
  // built from executableDirectory().
  const fs::path exeDir = executableDirectory();
  install(exeDir / "AppProfile/driver/win86/autoinstall1/Openvpn2.5/openvpnserv2.exe");
  install(exeDir / "AppProfile/driver/win86/autoinstall2/Openvpn2.5/openvpnserv2.exe");
  // Changed only after every path above has been built from absolute locations.
  fs::current_path(dir_->path());

  form_ = std::make_unique<TForm1>(FormServices{loop_, dialogs_, shell_, windows_, tray_});
  wireFormEvents(*form_);
  setUpPolicyLists(*form_);
  form_->Timer1.OnTimer = nullptr;  // the test ticks the watcher itself
  // Timer3 is switched off too, so no timer handler runs unless a test calls it.
  form_->Timer3.OnTimer = nullptr;
  form_->txt_user.setText("demo");
  form_->txt_pass.setText("velmora");
}

void ScenarioTest::TearDown() {
  if (form_) {
    FormClose(*form_);
    loop_.runFor(std::chrono::milliseconds(100));  // late deliveries of the stopped runners
    // The form is destroyed before the loop's final run and before the working directory is
    // restored.
    form_.reset();
  }
  loop_.runFor(std::chrono::milliseconds(50));
  // Restored before dir_ is dropped, so the process is not left inside the directory being
  // removed.
  fs::current_path(oldCwd_);
  dir_.reset();
}

void ScenarioTest::script(const std::string& program, const std::vector<std::string>& lines, int run) {
  // Run 0 writes <program>.script, which the scripted program reads when no <program>.<run>.script
  // exists; for example, run 2 of openvpn.exe writes openvpn.exe.2.script.
  std::string name = scriptDir_ + "/" + program + (run > 0 ? "." + std::to_string(run) : "") + ".script";
  std::ofstream out(name);
  for (const auto& l : lines) out << l << "\n";
}

std::vector<std::string> ScenarioTest::runsOf(const std::string& program) {
  std::vector<std::string> runs;
  // Each line of <program>.args is one start of that program, with its arguments joined by '|'; a
  // missing file yields an empty list, meaning the program never ran.
  std::ifstream in(scriptDir_ + "/" + program + ".args");
  std::string line;
  while (std::getline(in, line)) runs.push_back(line);
  return runs;
}

void ScenarioTest::click() {
  form_->runHandler([this] { btn_startClick(*form_); });
}

void ScenarioTest::tick() {
  // Does nothing while Timer1 is off, since a real timer would not fire then; the handler goes
  // through runHandler just as click() does.
  if (form_->Timer1.Enabled()) form_->runHandler([this] { Timer1Timer(*form_); });
}

bool ScenarioTest::waitForLog(const std::string& phrase, std::chrono::milliseconds timeout) {
  // Searches the whole log text, so a phrase already present returns at once without running the
  // loop further.
  return waitFor([&] { return form_->log.Text().find(phrase) != std::string::npos; }, timeout);
}

bool ScenarioTest::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  return loop_.runUntil(pred, timeout);
}

int ScenarioTest::liveChildrenNamed(const std::string& name) { return test::liveChildrenNamed(name); }

// Sums the enabled flags as 0 or 1: seven slots times three fields gives 21, plus the 11 listed
// controls gives 32, which matches kAllSessionControls.
int ScenarioTest::enabledSessionControls() {
  TForm1& f = *form_;
  int n = 0;
  for (int i = 1; i <= 7; ++i) {
    ServerSlot s = f.slot(i);
    n += s.host.Enabled() + s.udpPort.Enabled() + s.tcpPort.Enabled();
  }
  for (const TControl* c : std::initializer_list<const TControl*>{&f.txt_user, &f.txt_pass, &f.host, &f.udp, &f.tcp,
                                                                  &f.killswitchtxt, &f.killswitch, &f.netflix_modes,
                                                                  &f.mode1, &f.mode2, &f.mode3})
    n += c->Enabled();
  return n;
}

bool ScenarioTest::connectAndTickAfter(int location, const std::string& phrase) {
  form_->host.setItemIndex(location);
  click();
  // The tick comes only after the phrase is logged, so the watcher sees that output in its single
  // tick.
  if (!waitForLog(phrase)) return false;
  tick();
  return true;
}

void ScenarioTest::expectSessionOver() {
  EXPECT_FALSE(form_->vpn_active);
  EXPECT_EQ(enabledSessionControls(), kAllSessionControls);
  EXPECT_TRUE(form_->htcp.Enabled());
  // Process exit can lag the teardown, so the child count is polled instead of being checked once.
  EXPECT_TRUE(waitFor([&] { return liveChildrenNamed("openvpn.exe") == 0; }));
}

}  // namespace velmora::test
