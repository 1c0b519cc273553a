#pragma once
// Connects the window's events (timer ticks, runner line events, tray click) to their handlers.

namespace velmora {

class TForm1;

void wireFormEvents(TForm1& form);

}  // namespace velmora
