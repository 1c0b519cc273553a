#include "supervision/FormEvents.h"

#include "app/TForm1.h"
#include "app/WindowActions.h"
#include "session/ConnectDisconnect.h"
#include "supervision/DeadTunnel.h"
#include "supervision/KillSwitch.h"
#include "supervision/OutputWatcher.h"
#include "supervision/PolicyMonitor.h"
#include "supervision/PreTunnelSupervisor.h"

namespace velmora {

void wireFormEvents(TForm1& form) {
  form.btn_start.OnClick = [&form] { btn_startClick(form); };
  form.killswitch.OnClick = [&form] { killswitchClick(form); };
  form.sButton1.OnClick = [&form] { sButton1Click(form); };
  form.sButton2.OnClick = [&form] { sButton2Click(form); };
  form.VrTrayIcon1.OnClick = [&form] { VrTrayIcon1Click(form); };

  form.Timer1.OnTimer = [&form] { Timer1Timer(form); };
  form.Timer2.OnTimer = [&form] { Timer2Timer(form); };
  form.Timer3.OnTimer = [&form] { Timer3Timer(form); };

  form.httpsvpn.OnNewLine = [&form](TDosCommand&, const std::string& line, TOutputType) { httpsvpnNewLine(form, line); };
  form.socksvpn.OnNewLine = [&form](TDosCommand&, const std::string& line, TOutputType) { socksvpnNewLine(form, line); };
  form.titty.OnNewLine = [&form](TDosCommand&, const std::string& line, TOutputType) { tittyNewLine(form, line); };
  form.titty.OnTerminated = [&form](TDosCommand&, std::uint32_t) { tittyTerminated(form); };
}

}  // namespace velmora
