#include "session/ConnectDisconnect.h"

#include <chrono>

#include "app/AddressCommands.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "net/IdExceptions.h"
#include "platform/Paths.h"
#include "platform/ProgramTrust.h"
#include "session/CommandLines.h"
#include "session/ServerCatalogue.h"

namespace velmora {

namespace {

void startPreTunnel(TForm1& form, TDosCommand& runner, std::string commandLine) {
  // Leftovers of earlier runs would hold the proxy's port.
  form.openvpnRun.endedByClient = true;
  terminateDrivenPrograms(DrivenPrograms::kAllButInstaller);
  runner.CommandLine = std::move(commandLine);
  form.log.Lines().Add(kPreTunnelStartingLine);
  runner.setOutputLines(&form.log.Lines());
  runner.Execute();
  form.services.ui.pause(std::chrono::milliseconds(100));
}

// OpenVPN, its helpers and the pre-tunnels run from the current directory's AppProfile with the
// client's rights: as root, a program there that another user can change would run as root.
bool mayStartProgramsHere(TForm1& form) {
  const std::string directory = currentDirectory();
  const ProgramTrust trust = programDirectoryTrust(directory, "AppProfile");
  if (trust.trusted) return true;
  showErrorBox(form.services.dialogs, "Velmora runs as root and will not start OpenVPN from " + directory +
                                          ", which other users can change (" + trust.path + ": " + trust.reason +
                                          "). Start Velmora from a directory that only root can change.");
  return false;
}

}  // namespace

void btn_startClick(TForm1& form) {
  form.services.ui.assertUiThread();
  saveSettings(form);
  if (form.vpn_active)
    Disconnect(form);
  else
    Connect(form);
}

void Disconnect(TForm1& form) {
  form.btn_start.setCaption("Connect");
  endSession(form);
  form.vpn_active = false;
  if (form.killswitch.SliderOn()) {
    runReleaseCommand(form.services.shell);
    form.status.setCaption("No internet connection");
  } else {
    form.status.setCaption("Not Connected");
  }
  form.setSessionControlsForDisconnect();
  form.shape1.setBrushColor(clRed);
  form.Timer1.setEnabled(false);
}

void Connect(TForm1& form) {
  if (!mayStartProgramsHere(form)) return;
  form.btn_start.setCaption("Disconnect");
  form.setStatus("Connecting", clYellow);
  form.setSessionControlsForConnect();
  selectServerForConnect(form);
  form.vpn_active = true;
  const bool direct = form.udp.Checked() || form.tcp.Checked();
  if (form.udp.Checked()) form.titty.CommandLine = udpCommandLine(form);
  if (form.tcp.Checked()) form.titty.CommandLine = tcpCommandLine(form);
  const std::string location = form.host.Text();
  if (form.htcp.Checked() && mayStartPreTunnel(location)) startPreTunnel(form, form.httpsvpn, httpPreTunnelCommandLine());
  if (form.stcp.Checked() && mayStartPreTunnel(location)) startPreTunnel(form, form.socksvpn, socksPreTunnelCommandLine());
  // OpenVPN starts here only on a direct protocol: for the proxied ones the pre-tunnel supervisor
  // starts it through the proxy, and an earlier session's direct line must not go out meanwhile.
  if (direct) {
    form.openvpnRun = {};
    form.titty.Execute();
  }
  form.titty.setOutputLines(&form.log.Lines());
  form.Timer1.setEnabled(true);
}

}  // namespace velmora
