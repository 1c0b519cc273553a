/*
 * Keeps one process-wide TIdStack alive while any TIdComponent exists, and keeps a per-thread last
 * error. It also converts between dotted IPv4 text and 32-bit addresses and resolves host names.
 * The first component creates the POSIX stack and the last one frees it, both under one lock.
 */
#include "net/TIdStack.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "base/Ascii.h"
#include "net/IdExceptions.h"
#include "net/WinsockErrors.h"
#include "platform/Socket.h"

namespace velmora {

namespace {

std::mutex gStackLock;
int gInstanceCount = 0;
std::unique_ptr<TIdStack> gStack;
// Each thread sees only the errors it translated itself.
thread_local int tLastError = 0;

}  // namespace

TIdComponent::TIdComponent() {
  std::lock_guard lock(gStackLock);
  // Post-increment makes this true only for the first live instance. The stack is made again if
  // the count returns to 0 and rises, but the descriptor limit is raised only once per process.
  if (gInstanceCount++ == 0) {
    gStack = std::make_unique<TIdStackPosix>();
    // Every connection costs descriptors; the common default soft limit of 1024 would stop a
    // relay long before the system does.
    static std::once_flag raised;
    std::call_once(raised, [] { sock::raiseDescriptorLimit(); });
  }
}

TIdComponent::~TIdComponent() {
  std::lock_guard lock(gStackLock);
  if (--gInstanceCount == 0) gStack.reset();
}

int TIdComponent::InstanceCount() {
  std::lock_guard lock(gStackLock);
  return gInstanceCount;
}

TIdStack* TIdStack::Instance() {
  std::lock_guard lock(gStackLock);
  return gStack.get();
}

int TIdStack::WSTranslateError(int systemError) {
  tLastError = winsockErrorFromSystem(systemError);
  return tLastError;
}

int TIdStack::LastError() { return tLastError; }

void TIdStack::RaiseSocketError(int systemError) { throw EIdSocketError(WSTranslateError(systemError)); }

bool TIdStack::IsIP(const std::string& text) {
  int parts = 0;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find('.', i);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(i, end - i);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
        std::stoi(part) > 255)
      return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

std::uint32_t TIdStack::ToAddress(const std::string& text) {
  // Empty text stands for any address and gives 0.
  if (text.empty()) return 0;
  if (!IsIP(text)) throw EIdSocketError(10022);
  std::uint32_t address = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    std::size_t end = text.find('.', i);
    if (end == std::string::npos) end = text.size();
    address = (address << 8) | static_cast<std::uint32_t>(std::stoi(text.substr(i, end - i)));
    i = end + 1;
  }
  return address;
}

std::string TIdStack::ToText(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::string TIdStack::ResolveHost(const std::string& host) {
  // This answers without a lookup, and dotted text is returned as given.
  if (equalsIgnoringAsciiCase(host, "localhost")) return "127.0.0.1";
  if (IsIP(host)) return host;
  std::uint32_t address = 0;
  switch (sock::resolveIpv4(host, address)) {
    case sock::LookupError::kNone:
      return ToText(address);
    case sock::LookupError::kTryAgain:
      tLastError = kWsaTryAgain;
      break;
    case sock::LookupError::kNotFound:
      tLastError = kWsaHostNotFound;
      break;
    case sock::LookupError::kOther:
      tLastError = kWsaNoRecovery;
      break;
  }
  // The thread's last error is set before raising, so LastError agrees with the exception.
  throw EIdSocketError(tLastError);
}

}  // namespace velmora
