#pragma once
// The client's one look, for the main window and every box alike: the Fusion style, a dark
// palette of its own (whatever the desktop's theme), the window's font and the style sheet. Every
// text stands against its background at a contrast of at least 4.5 : 1, disabled ones included.
// Call once after the QApplication exists, before any window is made. UI thread only.

#include <QColor>

namespace velmora {

void applyApplicationLook();

// The colours the look is made of, for the views that paint themselves.
namespace look {
inline const QColor kWindow{0x1E, 0x21, 0x26};
inline const QColor kText{0xDA, 0xDD, 0xE2};
inline const QColor kDisabledText{0xA6, 0xAC, 0xB4};
inline const QColor kEditBase{0x33, 0x33, 0x33};
inline const QColor kEditText{0xEF, 0xEF, 0xEF};
inline const QColor kButton{0x2C, 0x5C, 0x91};
inline const QColor kButtonText{0xF2, 0xF4, 0xF7};
inline const QColor kHighlight{0x2F, 0x6D, 0xB5};
}  // namespace look

}  // namespace velmora
