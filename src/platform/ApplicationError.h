#pragma once
// The application's error box for an error that ended a handler: the error's message, with a
// full stop added when it does not end in one, under the application's title with a stop icon.

#include <exception>
#include <string>

#include "platform/Dialogs.h"

namespace velmora {

std::string applicationErrorText(const std::string& message);
void showApplicationError(Dialogs& dialogs, const std::exception& error);

}  // namespace velmora
