#include "app/TForm1.h"

#include <initializer_list>

#include "platform/ApplicationError.h"
#include "app/WindowClose.h"
#include "app/FormData.h"

namespace velmora {

TForm1::TForm1(const FormServices& s)
    : services(s),
      sGroupBox3(*this, "Login and Server List"),
      txt_user(*this, "Username"),
      txt_pass(*this, "Password"),
      host(*this, locationNames()),
      sGroupBox2(*this, "Protocol"),
      sGroupBox1(*this, "Settings"),
      sLabel11(*this, "Dns Leak Protection"),
      killswitchtxt(*this, "Kill Switch"),
      netflix_modes(*this, "Netflix and Hulu Modes"),
      mode1(*this, modeGroup, "1", true),
      mode2(*this, modeGroup, "2", false),
      mode3(*this, modeGroup, "3", false),
      btn_start(*this, "Connect"),
      sLabel5(*this, "Status:"),
      status(*this, "Idle"),
      sButton2(*this, "Check for Updates"),
      sButton1(*this, "Hide"),
      log(*this),
      txt_ipvpn(*this, serverHostName(1)), txt_udpportvpn(*this, "1194"), txt_tcpportvpn(*this, "8000"),
      txt_ipvpn2(*this, serverHostName(2)), txt_udpportvpn2(*this, "1194"), txt_tcpportvpn2(*this, "8000"),
      txt_ipvpn3(*this, serverHostName(3)), txt_udpportvpn3(*this, "1194"), txt_tcpportvpn3(*this, "8000"),
      txt_ipvpn4(*this, serverHostName(4)), txt_udpportvpn4(*this, "1194"), txt_tcpportvpn4(*this, "8000"),
      txt_ipvpn5(*this, serverHostName(5)), txt_udpportvpn5(*this, "1194"), txt_tcpportvpn5(*this, "8000"),
      txt_ipvpn6(*this, serverHostName(6)), txt_udpportvpn6(*this, "1194"), txt_tcpportvpn6(*this, "8000"),
      txt_ipvpn7(*this, serverHostName(7)), txt_udpportvpn7(*this, "1194"), txt_tcpportvpn7(*this, "8000"),
      txt_ipvpn8(*this, serverHostName(8)), txt_udpportvpn8(*this, "1194"), txt_tcpportvpn8(*this, "8000"),
      txt_ipvpn9(*this, serverHostName(9)), txt_udpportvpn9(*this, "1194"), txt_tcpportvpn9(*this, "8000"),
      sproxy(*this, "127.0.0.9"),
      sport(*this, "58642"),
      http_proxy(*this, "127.0.0.10"),
      http_proxyport(*this, "58643"),
      titty(s.ui, s.dialogs),
      httpsvpn(s.ui, s.dialogs),
      socksvpn(s.ui, s.dialogs),
      Timer1(s.ui, s.dialogs, 1000),
      Timer2(s.ui, s.dialogs, 1000),
      Timer3(s.ui, s.dialogs, 10),
      VrTrayIcon1(s.tray) {
  Proxy.setUiLoop(s.ui);
  sLabel11.setEnabled(false);
  sliderdns.setEnabled(false);
  shape1.setBrushColor(0xFFFFFF);
  // The stored properties of the tray icon, loaded in their stored order.
  VrTrayIcon1.setIcon(kApplicationIcon);
  VrTrayIcon1.setVisible(true);
  VrTrayIcon1.setHint("Velmora");
  VrTrayIcon1.setShowHint(true);
}

TForm1::~TForm1() {
  // Nothing may call back into the view, or wake a timer, while the members go away.
  destroying_ = true;
  onChanged = nullptr;
  onClosed = nullptr;
  log.Lines().setOnChange(nullptr);
}

void TForm1::setStatus(const std::string& text, TColor lamp) {
  status.setCaption(text);
  shape1.setBrushColor(lamp);
}

void TForm1::setSessionControls(bool enabled, bool includingProxiedProtocols) {
  for (int n = 1; n <= 7; ++n) {
    ServerSlot s = slot(n);
    s.host.setEnabled(enabled);
    s.udpPort.setEnabled(enabled);
    s.tcpPort.setEnabled(enabled);
  }
  for (TControl* c : std::initializer_list<TControl*>{&txt_user, &txt_pass, &host, &udp, &tcp, &killswitchtxt,
                                                     &killswitch, &netflix_modes, &mode1, &mode2, &mode3})
    c->setEnabled(enabled);
  if (includingProxiedProtocols) {
    htcp.setEnabled(enabled);
    stcp.setEnabled(enabled);
  }
}

void TForm1::setSessionControlsForConnect() { setSessionControls(false, true); }

void TForm1::setSessionControlsForDisconnect() {
  btn_start.setEnabled(true);
  setSessionControls(true, true);
}

// An authentication failure and a dropped tunnel leave the controls as a Disconnect does.
void TForm1::setSessionControlsForAuthenticationFailure() { setSessionControlsForDisconnect(); }

void TForm1::setSessionControlsForMissingTapDriver() {
  // The proxied protocols stay disabled until a later session is torn down another way.
  btn_start.setEnabled(true);
  setSessionControls(true, false);
}

void TForm1::setSessionControlsForDroppedTunnel() { setSessionControlsForDisconnect(); }

ServerSlot TForm1::slot(int number) {
  switch (number) {
    case 1: return {txt_ipvpn, txt_udpportvpn, txt_tcpportvpn};
    case 2: return {txt_ipvpn2, txt_udpportvpn2, txt_tcpportvpn2};
    case 3: return {txt_ipvpn3, txt_udpportvpn3, txt_tcpportvpn3};
    case 4: return {txt_ipvpn4, txt_udpportvpn4, txt_tcpportvpn4};
    case 5: return {txt_ipvpn5, txt_udpportvpn5, txt_tcpportvpn5};
    case 6: return {txt_ipvpn6, txt_udpportvpn6, txt_tcpportvpn6};
    case 7: return {txt_ipvpn7, txt_udpportvpn7, txt_tcpportvpn7};
    case 8: return {txt_ipvpn8, txt_udpportvpn8, txt_tcpportvpn8};
    default: return {txt_ipvpn9, txt_udpportvpn9, txt_tcpportvpn9};
  }
}

void TForm1::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  controlChanged();
}

void TForm1::Close() {
  services.ui.assertUiThread();
  if (closed_) return;
  closed_ = true;
  runHandler([this] { FormClose(*this); });
  if (onClosed) onClosed();
}

void TForm1::runHandler(const std::function<void()>& handler) {
  services.ui.assertUiThread();
  try {
    handler();
  } catch (const std::exception& e) {
    showApplicationError(services.dialogs, e);
  }
}

void TForm1::click(TButton& button) {
  services.ui.assertUiThread();
  if (!button.Enabled() || !button.OnClick) return;
  runHandler(button.OnClick);
}

void TForm1::click(TSlider& slider) {
  services.ui.assertUiThread();
  if (!slider.Enabled()) return;
  const bool wasOn = slider.SliderOn();
  bool returned = false;
  runHandler([&slider, &returned] {
    if (slider.OnClick) slider.OnClick();
    returned = true;
  });
  if (returned) slider.setSliderOn(!wasOn);
}

void TForm1::controlChanged() {
  // A timer resting until something changes ticks again after any change of a control.
  if (!destroying_)
    for (TTimer* timer : {&Timer1, &Timer2, &Timer3}) timer->wake();
  if (onChanged) onChanged();
}

}  // namespace velmora
