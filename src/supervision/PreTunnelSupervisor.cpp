#include "supervision/PreTunnelSupervisor.h"

#include <chrono>

#include "app/TForm1.h"
#include "app/Teardown.h"
#include "session/CommandLines.h"
#include "session/ServerCatalogue.h"
#include "supervision/OpenVpnPhrases.h"

namespace velmora {

namespace {

// What differs between the HTTP and the SOCKS pre-tunnel.
struct PreTunnel {
  TDosCommand& runner;
  const TRadioButton& protocol;
  std::string (*openVpnLine)(const TForm1&);
  std::string (*preTunnelLine)();
};

void startCheck(TForm1& form, const PreTunnel& p, const std::string& newLine) {
  if (!p.protocol.Checked() || newLine.find(kPreTunnelStartPhrase) == std::string::npos) return;
  selectServerForProxiedStart(form);
  form.titty.CommandLine = p.openVpnLine(form);
  form.openvpnRun = {};
  form.titty.Execute();
  form.titty.setOutputLines(&form.log.Lines());
  form.Timer1.setEnabled(true);
}

void restartCheck(TForm1& form, const PreTunnel& p, const std::string& newLine) {
  if (!containsAny(form.log.Text(), kRestartPhrases) && !containsAny(newLine, kPreTunnelErrorPhrases)) return;
  p.runner.Stop();
  form.setStatus("Reconnecting", clYellow);
  form.log.Clear();
  form.services.ui.pause(std::chrono::milliseconds(1000));
  form.openvpnRun.endedByClient = true;
  terminateDrivenPrograms(DrivenPrograms::kAllButInstaller);
  p.runner.CommandLine = p.preTunnelLine();
  form.log.Lines().Add(kPreTunnelRestartedLine);
  p.runner.setOutputLines(&form.log.Lines());
  p.runner.Execute();
}

void preTunnelNewLine(TForm1& form, const PreTunnel& p, const std::string& newLine) {
  startCheck(form, p, newLine);
  restartCheck(form, p, newLine);
}

}  // namespace

void httpsvpnNewLine(TForm1& form, const std::string& NewLine) {
  form.services.ui.assertUiThread();
  preTunnelNewLine(form, {form.httpsvpn, form.htcp, &httpProxiedCommandLine, &httpPreTunnelCommandLine}, NewLine);
}

void socksvpnNewLine(TForm1& form, const std::string& NewLine) {
  form.services.ui.assertUiThread();
  preTunnelNewLine(form, {form.socksvpn, form.stcp, &socksProxiedCommandLine, &socksPreTunnelCommandLine}, NewLine);
}

}  // namespace velmora
