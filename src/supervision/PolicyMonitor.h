#pragma once
// The usage policy monitor: at every tick of Timer3 it lists the desktop's top-level windows into
// window_titles ("text class" per window) and closes the window when an entry holds a word of
// policy_words_strict while a policed location is selected. Timer2's guard does nothing.
// UI thread only. A tick after the close (the lists are freed) does nothing.

namespace velmora {

class TForm1;

void Timer3Timer(TForm1& form);  // NOLINT(readability-identifier-naming)
void Timer2Timer(TForm1& form);  // NOLINT(readability-identifier-naming)

}  // namespace velmora
