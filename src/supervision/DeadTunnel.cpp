#include "supervision/DeadTunnel.h"

#include "app/TForm1.h"
#include "session/ConnectDisconnect.h"
#include "supervision/OpenVpnPhrases.h"
#include "supervision/OutputWatcher.h"

namespace velmora {

int errorLineRank(const std::string& line) {
  if (line.find("ERROR") != std::string::npos || line.find("refused") != std::string::npos ||
      line.find("Options error") != std::string::npos)
    return 2;
  if (line.find("Exiting due to fatal error") != std::string::npos) return 0;
  if (line.find("error") != std::string::npos || line.find("Error") != std::string::npos) return 1;
  return 0;
}

void tittyNewLine(TForm1& form, const std::string& NewLine) {
  form.services.ui.assertUiThread();
  if (NewLine.empty()) return;
  const int rank = errorLineRank(NewLine);
  // A later line of the same rank is the later word; a plain line never hides an error.
  if (rank >= form.openvpnRun.errorRank) {
    form.openvpnRun.errorLine = NewLine;
    form.openvpnRun.errorRank = rank;
  }
}

void tittyTerminated(TForm1& form) {
  form.services.ui.assertUiThread();
  TDosCommand& titty = form.titty;
  // A run the client stopped (Disconnect, a teardown, the close, a replacing start) is no longer
  // titty's current run; the current one ending by itself leaves kChildEnded (8).
  if (!titty.running() || titty.RunStatus() != RunStatus::kChildEnded) return;
  if (form.openvpnRun.endedByClient || !form.vpn_active || form.closed()) return;
  const std::string text = form.log.Text();
  if (containsAny(text, kAuthFailurePhrases) || containsAny(text, kMissingAdapterPhrases)) return;

  const std::string errorLine = form.openvpnRun.errorRank > 0 ? form.openvpnRun.errorLine : std::string();
  if (form.killswitch.SliderOn()) {
    droppedTunnelTeardown(form);
  } else {
    form.btn_start.setCaption("Connect");
    endSession(form);
    form.vpn_active = false;
    form.setSessionControlsForDroppedTunnel();
    form.setStatus("Not Connected", clRed);
    form.Timer1.setEnabled(false);
  }
  std::string message = kOpenVpnStoppedMessage;
  if (!errorLine.empty()) message += "\r\n\r\n" + errorLine;
  form.services.dialogs.messageBox(message, "Error", MB_ICONERROR | MB_OK);
}

}  // namespace velmora
