#pragma once
// The main window's model: every control the logic touches (the controls are also the client's
// working state), the components it owns, the status display and the session control groups.
// Toolkit-neutral: a view mirrors it and raises the OnClick of the control the user touched; the
// handlers are wired to the events in one place, wireFormEvents (supervision/FormEvents.h).
// Everything here runs on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/Controls.h"
#include "app/TTimer.h"
#include "base/TStringList.h"
#include "net/TIdMappedPortTCP.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "platform/TrayFacility.h"
#include "platform/UiLoop.h"
#include "platform/WindowList.h"
#include "process/TDosCommand.h"
#include "tray/TVrTrayIcon.h"

namespace velmora {

// The platform services the window and its components use.
struct FormServices {
  UiLoop& ui;
  Dialogs& dialogs;
  Shell& shell;
  WindowEnumerator& windows;
  TrayFacility& tray;
};

inline constexpr const char* kWindowCaption = "Velmora -  Version 1.0.20";
// The application's icon as the tray facility takes it: an icon theme name (or a file path).
inline constexpr const char* kApplicationIcon = "velmora";

// One server slot: the host, UDP port and TCP port fields of one of the service's servers.
struct ServerSlot {
  TEdit& host;
  TEdit& udpPort;
  TEdit& tcpPort;
};

class TForm1 final : public ChangeSink {  // NOLINT(readability-identifier-naming)
 public:
  explicit TForm1(const FormServices& services);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  FormServices services;

  // Status display.
  void setStatus(const std::string& text, TColor lamp);
  // Session control groups, one per session path.
  void setSessionControlsForConnect();
  void setSessionControlsForDisconnect();
  void setSessionControlsForAuthenticationFailure();
  void setSessionControlsForMissingTapDriver();
  void setSessionControlsForDroppedTunnel();

  // Slot 1 to 9.
  ServerSlot slot(int number);

  // Window visibility and closing. Close() runs FormClose once and then tells the view.
  bool Visible() const { return visible_; }  // NOLINT(readability-identifier-naming)
  void setVisible(bool visible);
  void Close();                                     // NOLINT(readability-identifier-naming)
  bool closed() const { return closed_; }
  std::function<void()> onClosed;    // the view ends the application here
  std::function<void()> onChanged;   // the view refreshes here

  // Runs a handler; an error that escapes it is shown once in the application's error box.
  void runHandler(const std::function<void()>& handler);

  // What a view calls when the user presses a control: its OnClick runs (through runHandler) when
  // the control is enabled; a slider flips only when OnClick returned without an error.
  void click(TButton& button);
  void click(TSlider& slider);

  void controlChanged() override;

  // Controls in the initial view.
  TLabel sGroupBox3;
  TEdit txt_user;
  TEdit txt_pass;
  TComboBox host;
  TLabel sGroupBox2;
  RadioGroup protocolGroup;
  TRadioButton udp{*this, protocolGroup, "UDP", true};
  TRadioButton tcp{*this, protocolGroup, "TCP", false};
  TRadioButton htcp{*this, protocolGroup, "H+TCP3", false};
  TRadioButton stcp{*this, protocolGroup, "S+TCP3", false};
  TLabel sGroupBox1;
  TLabel sLabel11;
  TSlider sliderdns{*this};
  TLabel killswitchtxt;
  TSlider killswitch{*this};
  TLabel netflix_modes;
  RadioGroup modeGroup;
  TRadioButton mode1;
  TRadioButton mode2;
  TRadioButton mode3;
  TButton btn_start;
  TLabel sLabel5;
  TShape shape1{*this};
  TLabel status;
  TButton sButton2;
  TButton sButton1;

  // Controls outside the initial view.
  TMemo log;
  TEdit txt_ipvpn, txt_udpportvpn, txt_tcpportvpn;
  TEdit txt_ipvpn2, txt_udpportvpn2, txt_tcpportvpn2;
  TEdit txt_ipvpn3, txt_udpportvpn3, txt_tcpportvpn3;
  TEdit txt_ipvpn4, txt_udpportvpn4, txt_tcpportvpn4;
  TEdit txt_ipvpn5, txt_udpportvpn5, txt_tcpportvpn5;
  TEdit txt_ipvpn6, txt_udpportvpn6, txt_tcpportvpn6;
  TEdit txt_ipvpn7, txt_udpportvpn7, txt_tcpportvpn7;
  TEdit txt_ipvpn8, txt_udpportvpn8, txt_tcpportvpn8;
  TEdit txt_ipvpn9, txt_udpportvpn9, txt_tcpportvpn9;
  TEdit sproxy;
  TEdit sport;
  TEdit http_proxy;
  TEdit http_proxyport;

  // Components without a visible body.
  TDosCommand titty;
  TDosCommand httpsvpn;
  TDosCommand socksvpn;
  TIdMappedPortTCP Proxy;
  TTimer Timer1;
  TTimer Timer2;
  TTimer Timer3;
  TVrTrayIcon VrTrayIcon1;

  // State kept by the window besides its controls.
  bool vpn_active = false;
  std::string ipvpn;
  std::string udpportvpn;
  std::string tcpportvpn;
  // Goes up by one with every teardown of a session, so that code waiting in a message box can
  // tell that the session it was started for has ended meanwhile.
  std::uint64_t sessionGeneration = 0;
  // OpenVPN's current run, as the dead-tunnel check sees it: whether the client itself ended
  // OpenVPN by name since the run began (the pre-tunnel's start and restart do), and the most
  // telling error line the run has printed so far (rank: 2 an error report, 1 a line naming an
  // error, 0 any line).
  struct OpenVpnRun {
    bool endedByClient = false;
    std::string errorLine;
    int errorRank = -1;
  } openvpnRun;

  // Lists of the usage policy monitor; created by FormCreate, freed by FormClose.
  std::unique_ptr<TStringList> window_titles;
  std::unique_ptr<TStringList> policy_words_strict;
  std::unique_ptr<TStringList> policy_words_basic;
  // What the monitor's last tick saw, so that a tick can tell that nothing has changed since:
  // the enumerator's mark of the listing that filled window_titles (a list only the monitor
  // writes), and the location and words its entries were last tested against without a hit.
  struct PolicyScanMemo {
    std::uint64_t windowsSeen = 0;
    const TStringList* titles = nullptr;
    std::size_t titleCount = 0;
    bool tested = false;
    std::string location;
    const TStringList* words = nullptr;
    std::size_t wordCount = 0;
    // Wakes Timer3 from its rest when the window list's descriptor gets input.
    std::unique_ptr<LoopWatch> windowsWatch;
    int watchedDescriptor = -1;
  } policy_scan;

 private:
  void setSessionControls(bool enabled, bool includingProxiedProtocols);

  bool visible_ = true;
  bool closed_ = false;
  bool destroying_ = false;  // the timers may already be gone
};

}  // namespace velmora
