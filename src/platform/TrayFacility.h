#pragma once
// The notification area: one icon per facility, updated by add/modify/delete, reporting mouse
// actions on the icon as the platform's mouse message numbers.

#include <functional>
#include <string>

namespace velmora {

enum class TrayOp { Add, Modify, Delete };

struct TrayIconData {
  std::string iconPath;  // empty: no image
  std::string tip;       // at most 63 characters; empty: no tip
  unsigned callbackMessage = 0x444;
};

// The pointer's screen position and the modifier keys held, read at the moment of the call.
struct TrayPointerState {
  int x = 0;
  int y = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

class TrayFacility {
 public:
  virtual ~TrayFacility() = default;
  virtual void notifyIcon(TrayOp op, const TrayIconData& data) = 0;
  // The facility calls this with WM_LBUTTONDOWN (0x201) and the other mouse message numbers.
  virtual void setMouseHandler(std::function<void(unsigned mouseMessage)> handler) = 0;
  // Read while a mouse message is handled (the platform's cursor position and key state); a
  // facility that cannot tell reports the origin and no keys.
  virtual TrayPointerState pointerState() const { return {}; }
};

}  // namespace velmora
