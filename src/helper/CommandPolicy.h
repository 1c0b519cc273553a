#pragma once
// The allow-list of OpenVPN command lines that the helper runs as root: exactly the options and
// value shapes of the client's four command lines and of what AppProfile/openvpn.exe adds.
// Anything else is refused with one line. Pure: no file or descriptor is touched.

#include <string>
#include <vector>

#include "platform/HelperProtocol.h"

namespace velmora::helper {

struct PolicyVerdict {
  bool allowed = false;
  std::string refusal;                    // one line, when not allowed
  std::vector<std::string> openvpnArgs;   // when allowed: file arguments as /dev/fd/N
};

// The first passed descriptor becomes /dev/fd/firstDescriptor, the next one +1, and so on.
PolicyVerdict checkRunRequest(const std::vector<RunArgument>& arguments, int firstDescriptor = 3);

// True for a host name or dotted IPv4 address of a sane shape.
bool isHostShape(const std::string& text);
// True for a decimal port 1..65535.
bool isPortShape(const std::string& text);
// True for 127.0.0.0/8 in dotted-quad form, or ::1.
bool isLoopbackAddress(const std::string& text);
// True for a dotted-quad IPv4 address.
bool isIpv4Address(const std::string& text);

}  // namespace velmora::helper
