/*
 * Builds the texts of the exception classes whose message depends on values: for example
 * EIdInvalidPortRange(1000, 2000) gives "Invalid Port Range (1000 - 2000)", and EIdSocketError
 * appends winsockErrorText's description after the CRLF.
 */
#include "net/IdExceptions.h"

#include "net/WinsockErrors.h"

namespace velmora {

namespace {

std::string rangeText(const char* head, int min, int max) {
  return std::string(head) + " (" + std::to_string(min) + " - " + std::to_string(max) + ")";
}

}  // namespace

EIdCanNotBindPortInRange::EIdCanNotBindPortInRange(int min, int max)
    : EIdSocketHandleError(rangeText("Can not bind in port range", min, max)) {}

EIdInvalidPortRange::EIdInvalidPortRange(int min, int max)
    : EIdSocketHandleError(rangeText("Invalid Port Range", min, max)) {}

EIdSocketError::EIdSocketError(int lastError)
    : EIdException("Socket Error # " + std::to_string(lastError) + "\r\n" + winsockErrorText(lastError)),
      lastError_(lastError) {}

}  // namespace velmora
