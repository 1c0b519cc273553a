#pragma once
// The one place where the window's events meet their handlers: the buttons, the kill switch
// slider, the tray icon, the three timers and the runners' line events. A view only raises the
// OnClick of the control the user touched (TForm1::click); tests wire a form the same way.

namespace velmora {

class TForm1;

// Assigns every event handler of the form. UI thread; call once, before the loop runs.
void wireFormEvents(TForm1& form);

}  // namespace velmora
