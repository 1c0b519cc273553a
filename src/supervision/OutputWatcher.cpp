#include "supervision/OutputWatcher.h"

#include "app/AddressCommands.h"
#include "app/TForm1.h"
#include "platform/Shell.h"
#include "session/ConnectDisconnect.h"
#include "session/ServerCatalogue.h"
#include "supervision/OpenVpnPhrases.h"
#include "supervision/StreamingRelay.h"

namespace velmora {

namespace {

bool logContainsAny(TForm1& form, const auto& phrases) { return containsAny(form.log.Text(), phrases); }

void authenticationFailureTeardown(TForm1& form) {
  form.btn_start.setCaption("Connect");
  endSession(form);
  form.setSessionControlsForAuthenticationFailure();
  form.setStatus("Not Connected", clRed);
  form.services.dialogs.messageBox(kAuthFailureMessage, "Error", MB_ICONERROR | MB_OK);
  form.vpn_active = false;
}

void missingTapDriverTeardown(TForm1& form) {
  form.log.Clear();
  form.btn_start.setCaption("Connect");
  form.services.dialogs.messageBox(kNoTapDriverMessage, "Error", MB_ICONERROR | MB_OK);
  if (form.closed()) return;  // the window's close has torn everything down meanwhile
  form.services.shell.execute({true, "open", "AppProfile\\driver\\tapinstall.exe",
                               "install \"AppProfile\\driver\\tapinstall.exe\" tap0901", "", SW_SHOWDEFAULT});
  // The installer has just been started, so it is not among the programs ended here.
  endSession(form, DrivenPrograms::kAllButInstaller);
  form.setSessionControlsForMissingTapDriver();
  form.setStatus("Not Connected", clRed);
  form.Timer1.setEnabled(false);
  form.vpn_active = false;
}

void reconnecting(TForm1& form) {
  form.log.Clear();
  form.setStatus("Reconnecting", clYellow);
}

void connectedNotice(TForm1& form) {
  form.log.Clear();
  form.setStatus("Connected", clGreen);
  switch (connectedNoticeFor(form.host.Text())) {
    case ConnectedNotice::Plain:
      form.services.dialogs.messageBox(kSecuredMessage, "Velmora", MB_ICONINFORMATION | MB_OK);
      break;
    case ConnectedNotice::PeerToPeerWarning:
      form.services.dialogs.messageBox(kSecuredPeerToPeerMessage, "Velmora", MB_ICONINFORMATION | MB_OK);
      break;
    case ConnectedNotice::Streaming:
      startStreamingRelay(form);
      break;
    case ConnectedNotice::None:
      break;
  }
}

}  // namespace

void droppedTunnelTeardown(TForm1& form) {
  runReleaseCommand(form.services.shell);
  endSession(form);
  form.btn_start.setCaption("Connect");
  form.setSessionControlsForDroppedTunnel();
  form.setStatus("No internet connection", clRed);
  form.Timer1.setEnabled(false);
  form.vpn_active = false;
}

void Timer1Timer(TForm1& form) {
  form.services.ui.assertUiThread();
  // Each test reads the log afresh: a box opened by an earlier test lets more output arrive.
  if (form.vpn_active && logContainsAny(form, kAuthFailurePhrases)) authenticationFailureTeardown(form);
  if (form.closed()) return;
  if (form.vpn_active && logContainsAny(form, kMissingAdapterPhrases)) missingTapDriverTeardown(form);
  if (form.closed()) return;
  if (form.log.Text().find(kReadFailurePhrase) != std::string::npos) reconnecting(form);
  if (logContainsAny(form, kRestartPhrases)) {
    if (form.killswitch.SliderOn())
      droppedTunnelTeardown(form);
    else
      reconnecting(form);
  }
  if (form.closed()) return;
  if (logContainsAny(form, kCompletionPhrases)) connectedNotice(form);
}

}  // namespace velmora
