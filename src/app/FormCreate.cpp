/*
 * Runs the window's create event on the UI thread in a fixed order: lamp, policy lists,
 * credentials, settings. An EInOutError from the credentials file under AppProfile is shown and
 * returns early, so restoreSettings runs only when that read throws nothing.
 */
#include "app/FormCreate.h"

#include "platform/ApplicationError.h"
#include "app/InOutError.h"
#include "app/PolicyLists.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "platform/Paths.h"

namespace velmora {

void FormCreate(TForm1& form) { FormCreate(form, executableDirectory()); }  // NOLINT

void FormCreate(TForm1& form, const std::string& executableDir) {  // NOLINT(readability-identifier-naming)
  form.services.ui.assertUiThread();
  form.shape1.setBrushColor(clBlue);
  setUpPolicyLists(form);
  try {
    readAccountFile(form, executableDir + "\\AppProfile\\account.dat");
  } catch (const EInOutError& error) {
    showApplicationError(form.services.dialogs, error);
    return;
  }
  restoreSettings(form);
}

}  // namespace velmora
