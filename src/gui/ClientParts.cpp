/*
 * Exposes the form handlers and the Shell and WindowEnumerator factories as plain functions. Each
 * one forwards to a single call, or builds one POSIX or X11 implementation and hands ownership to
 * the caller.
 */
#include "gui/ClientParts.h"

#include "app/FormCreate.h"
#include "app/TForm1.h"
#include "platform/X11Windows.h"
#include "platform/posix/ShellPosix.h"
#include "session/ConnectDisconnect.h"
#include "supervision/KillSwitch.h"

namespace velmora {

void runFormCreate(TForm1& form) { FormCreate(form); }

void runStartClick(TForm1& form) { btn_startClick(form); }

void runKillswitchClick(TForm1& form) { killswitchClick(form); }

std::unique_ptr<Shell> makeShell() { return std::make_unique<PosixShell>(); }

std::unique_ptr<WindowEnumerator> makeWindowEnumerator() { return std::make_unique<X11WindowEnumerator>(); }

}  // namespace velmora
