#include "platform/ApplicationError.h"

namespace velmora {

std::string applicationErrorText(const std::string& message) {
  // The toolkit adds the full stop only after characters that sort above it, as its own box does.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void showApplicationError(Dialogs& dialogs, const std::exception& error) {
  showErrorBox(dialogs, applicationErrorText(error.what()));
}

}  // namespace velmora
