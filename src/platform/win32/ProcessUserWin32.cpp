/*
 * Reads the user SID out of a process's access token as raw bytes, so users can be compared with
 * plain vector equality; ownUser reads the current process's SID once and keeps it.
 */
#include "platform/win32/Win32ProcessUser.h"
#include "platform/win32/UniqueHandle.h"

namespace velmora {

std::vector<unsigned char> processUser(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  UniqueHandle owner(token);
  DWORD size = 0;
  // This first call only learns the needed size; a zero size or a failed second read yields an
  // empty vector.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

const std::vector<unsigned char>& ownUser() {
  static const std::vector<unsigned char> user = processUser(GetCurrentProcess());
  return user;
}

}  // namespace velmora
