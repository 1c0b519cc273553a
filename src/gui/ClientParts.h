#pragma once
// The pieces the executable takes from the layers below: FormCreate, the Connect and kill switch
// handlers, the shell and the X11 window enumerator.

#include <memory>

#include "platform/Shell.h"
#include "platform/WindowList.h"

namespace velmora {

class TForm1;

void runFormCreate(TForm1& form);
void runStartClick(TForm1& form);
void runKillswitchClick(TForm1& form);
std::unique_ptr<Shell> makeShell();
std::unique_ptr<WindowEnumerator> makeWindowEnumerator();

}  // namespace velmora
