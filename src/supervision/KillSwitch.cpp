#include "supervision/KillSwitch.h"

#include "app/AddressCommands.h"
#include "app/TForm1.h"

namespace velmora {

void killswitchClick(TForm1& form) {
  form.services.ui.assertUiThread();
  if (form.killswitch.SliderOn()) {
    runRenewCommand(form.services.shell);
    form.setStatus("Not Connected", clRed);
    return;
  }
  form.services.dialogs.messageBox(kKillSwitchNotice, "Velmora", MB_ICONINFORMATION | MB_OK);
}

}  // namespace velmora
